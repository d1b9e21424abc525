// The one port from the logic to the main window: what the job routines and
// the shell's window routines (control states, options, layout) need of it.
// frmMain implements it (its job side in shell/MainWindowView.cpp); the tests
// answer it with one fake (tests/support/FakeWindow.h), so every routine runs
// without a display. Controls, menu items and toolbar buttons are named by the
// ids of shell/CommandIds.h, which only the shell's routines use.
//
// Errors: the window is the reporter its routines trap to (Trap of Errors.h).
//
// Threads: reportError and postToUiThread may be called from any thread and
// marshal to the user-interface thread; every other call is made on the
// user-interface thread. A worker's reportError returns once the box is
// dismissed, so a user-interface thread that waits for workers handles events
// while it waits (processEvents), or the box could never be shown.
#pragma once

#include "core/Options.h"
#include "jobs/Errors.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vbk {

enum class JobList { Pdf, TextFiles };

enum class MessageIcon { None, Information, Warning, Error, Question };

enum class MessageButtons { Ok, YesNo, YesNoDefaultNo };

enum class MessageAnswer { Ok, Yes, No };

struct WindowSize {
    int width = 0;
    int height = 0;
    bool operator==(const WindowSize&) const = default;
};

class MainView : public ErrorReporter {
public:
    virtual ~MainView() = default;

    // The two list controls. Removing an item leaves no item selected.
    virtual void appendListItem(JobList list, const std::string& text) = 0;
    virtual void removeListItem(JobList list, int position) = 0;
    virtual void clearList(JobList list) = 0;
    // The selected position, or -1.
    virtual int selectedListItem(JobList list) const = 0;
    // The title of the group box around the list.
    virtual void setListCaption(JobList list, const std::string& caption) = 0;

    // Replaces the status text and shows it at once, also inside a long scan
    // (entries still waiting for the lists are shown first).
    virtual void setStatusText(const std::string& text) = 0;

    // A message box. Boxes with Yes and No are owned by the main window (it is
    // disabled until they are answered); the others have no owner.
    virtual MessageAnswer showMessage(const std::string& text, const std::string& caption, MessageIcon icon,
                                      MessageButtons buttons = MessageButtons::Ok) = 0;
    // The standard error box, without an owner. Callable from any thread.
    void reportError(int number, const std::string& message, const std::string& location) override = 0;

    // The open-file dialog with multiple selection; full paths of the picked
    // files, empty when cancelled. filter is "Text|pattern" pairs.
    virtual std::vector<std::string> chooseOpenFiles(const std::string& title, const std::string& filter,
                                                     const std::string& defaultExtension,
                                                     const std::string& initialFolder) = 0;
    // The folder chooser; "" when cancelled.
    virtual std::string chooseFolder(const std::string& title, const std::string& initialFolder) = 0;

    // Handles every pending window event (keyboard shortcuts suppressed).
    virtual void processEvents() = 0;
    virtual void setWaitCursor(bool on) = 0;

    // Locks and unlocks the window's commands around a folder scan.
    virtual void SetControlsPreFolderEnum() = 0;
    virtual void SetControlsPostFolderEnum() = 0;

    // Runs task on the user-interface thread when it next handles events.
    // Callable from any thread.
    virtual void postToUiThread(std::function<void()> task) = 0;

    // ---- The conversion run ----

    // Locks and unlocks the window's commands around a run (Cancel stays usable).
    virtual void SetControlsPreConversion() = 0;
    virtual void SetControlsPostConversion() = 0;
    // The progress bar: its range, then a position inside it, shown when the
    // window next paints; a position below the range shows the bar empty.
    virtual void setProgressRange(int low, int high) = 0;
    virtual void setProgressPosition(int position) = 0;
    // The destination group: whether "Other (Please Specify)" is checked, the
    // text of the destination folder box, and the keyboard focus into that box.
    virtual bool otherDestinationSelected() const = 0;
    virtual std::string destinationFolderText() const = 0;
    virtual void focusDestinationFolderBox() = 0;
    // Shows a path in the status bar, shortened to fit its panel, when the
    // window next paints (a run shows one per document; only the last is drawn).
    virtual void showCompactedPath(const std::string& path) = 0;
    // The error list window over the main window, modal; returns when closed.
    virtual void showErrorList(const std::string& records) = 0;
    // The password prompt, showing text. Its check box sets promptForPasswords
    // at once, and the change stands when the prompt is cancelled. OK answers
    // true with the two passwords exactly as typed; Cancel answers false and
    // leaves them alone.
    virtual bool askPasswords(const std::string& text, std::int32_t& promptForPasswords, std::string& ownerPassword,
                              std::string& userPassword) = 0;

    // ---- Commands with dialogs of their own ----

    // The password settings dialog; options change only when it closes with OK.
    virtual void showPasswordSettings(ConversionOptions& options) = 0;
    // The Add Web-based PDF dialog: the accepted address, trimmed, or nothing
    // when it was cancelled.
    virtual std::optional<std::string> askWebAddress() = 0;

    // ---- The shell's window routines ----

    // Menu bar entries and items, found by command id.
    virtual void setMenuChecked(int commandId, bool checked) = 0;
    virtual void setMenuEnabled(int commandId, bool enabled) = 0;
    virtual void redrawMenuBar() = 0;
    // Toolbar buttons, through the Toolbar routines.
    virtual void disableToolbarButton(int toolbarId, int buttonId) = 0;
    virtual void enableToolbarButton(int toolbarId, int buttonId) = 0;
    // Controls, found by control id.
    virtual void setControlEnabled(int controlId, bool enabled) = 0;
    virtual bool isOptionSelected(int controlId) const = 0;
    virtual void selectOption(int controlId) = 0;  // clears the other option of its group
    virtual void setDestinationFolderText(const std::string& text) = 0;
    // Geometry for the layout rule: outer window size and control sizes in pixels.
    virtual WindowSize outerSize() const = 0;
    virtual void setOuterSize(WindowSize size) = 0;  // the size limits apply
    virtual WindowSize controlSize(int controlId) const = 0;
    virtual void setControlSize(int controlId, WindowSize size) = 0;
    virtual void setControlX(int controlId, int x) = 0;
};

}  // namespace vbk
