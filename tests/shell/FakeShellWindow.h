// A main window without widgets: keeps the state the shell routines set and
// records every call in order.
#pragma once

#include "shell/CommandIds.h"
#include "shell/ShellWindow.h"

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace vbk::shell::test {

// The logging setters add their line to calls first and then change the state, so a test can check
// the order of steps as well as the result. The setters for sizes and positions change the state
// without a log line.
class FakeShellWindow : public ShellWindow {
public:
    FakeShellWindow() {
        // The created controls of frmMain, as far as the layout rule reads them.
        sizes_ = {{IDC_GRPPDFDOCUMENTS, {451, 117}},     {IDC_LSTPDFDOCUMENTS, {397, 88}},
                  {IDC_GRPDESTINATIONFOLDER, {451, 72}}, {IDC_TXTOTHERDESTINATIONFOLDER, {269, 24}},
                  {IDC_GRPTEXTFILES, {451, 117}},        {IDC_LSTTEXTFILES, {397, 88}},
                  {IDC_PROGRESSBAR, {461, 16}},          {IDC_CMDCANCEL, {80, 24}}};
        // The comma makes both assignments one loop body, so each of the six buttons gets its size
        // and its x position.
        for (int id : {IDC_IBTNADDFILE, IDC_IBTNREMOVEFILE, IDC_IBTNVIEWPDF, IDC_IBTNSELECTDESTFOLDER,
                       IDC_IBTNCLEARTEXTFILESLIST, IDC_IBTNVIEWTEXTFILE})
            sizes_[id] = {24, 24}, xs_[id] = 422;
        xs_[IDC_CMDCANCEL] = 376;
        selected_.insert(IDC_OPTSAMEFOLDERASPDF);
    }

    void setMenuChecked(int id, bool checked) override {
        log("check " + std::to_string(id) + (checked ? " on" : " off"));
        if (checked)
            checked_.insert(id);
        else
            checked_.erase(id);
    }
    void setMenuEnabled(int id, bool enabled) override {
        log("menu " + std::to_string(id) + (enabled ? " on" : " off"));
        enabled_[id] = enabled;
    }
    void redrawMenuBar() override { log("redraw"); }
    // The toolbar number goes into the log only. Menus, toolbar buttons and controls share
    // enabled_, which is keyed by id alone.
    void disableToolbarButton(int toolbar, int id) override {
        log("tlb " + std::to_string(toolbar) + " " + std::to_string(id) + " off");
        enabled_[id] = false;
    }
    void enableToolbarButton(int toolbar, int id) override {
        log("tlb " + std::to_string(toolbar) + " " + std::to_string(id) + " on");
        enabled_[id] = true;
    }
    void setControlEnabled(int id, bool enabled) override {
        log("ctl " + std::to_string(id) + (enabled ? " on" : " off"));
        enabled_[id] = enabled;
    }
    bool isOptionSelected(int id) const override { return selected_.count(id) != 0; }
    // The two destination options exclude each other as radio buttons do, so both are taken out
    // before the new one goes in.
    void selectOption(int id) override {
        log("select " + std::to_string(id));
        selected_.erase(IDC_OPTSAMEFOLDERASPDF);
        selected_.erase(IDC_OPTOTHERDESTINATIONFOLDER);
        selected_.insert(id);
    }
    std::string destinationFolderText() const override { return destination_; }
    void setDestinationFolderText(const std::string& text) override {
        log("dest " + text);
        destination_ = text;
    }
    void setProgressPosition(int position) override {
        log("progress " + std::to_string(position));
        progress_ = position;
    }
    void setStatusText(const std::string& text) override {
        log("status " + text);
        status_ = text;
    }
    WindowSize outerSize() const override { return outer_; }
    // Throws before outer_ changes, so a failed resize leaves the old size. Otherwise the width is
    // at least 256 and the height is fixed: 100 by 20 becomes 256 by 486, and 600 by 900 becomes
    // 600 by 486.
    void setOuterSize(WindowSize size) override {
        if (throwOnResize_) throw std::out_of_range("resize");
        outer_ = {size.width < 256 ? 256 : size.width, 486};
    }
    // An id the constructor did not enter makes at() throw std::out_of_range, so a layout rule
    // that touches another control fails the test.
    WindowSize controlSize(int id) const override { return sizes_.at(id); }
    void setControlSize(int id, WindowSize size) override { sizes_.at(id) = size; }
    void setControlX(int id, int x) override { xs_.at(id) = x; }

    void log(const std::string& line) { calls.push_back(line); }

    std::vector<std::string> calls;
    std::set<int> checked_;
    std::set<int> selected_;
    // An id has no entry until something switches it, so absent means untouched and not disabled.
    std::map<int, bool> enabled_;
    std::map<int, WindowSize> sizes_;
    std::map<int, int> xs_;
    std::string destination_;
    std::string status_;
    // Starts away from zero, so a reset to 0 can be told from no call at all.
    int progress_ = 1;
    WindowSize outer_{473, 486};
    bool throwOnResize_ = false;
};

}  // namespace vbk::shell::test
