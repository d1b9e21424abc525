// What a conversion run reports while it goes on, and asks between documents.
// The window's port shows its progress bar and reads its Cancel flag; a caller
// with several documents in flight hands in a port of its own per run.
#pragma once

#include "jobs/MainView.h"
#include "jobs/RunState.h"

#include <cstddef>

namespace vbk {

class RunPort {
public:
    virtual ~RunPort() = default;
    // The bar: its range, then a position inside it.
    virtual void setProgressRange(int low, int high) = 0;
    virtual void setProgressPosition(int position) = 0;
    // True once the user has asked the run to stop; asked before each document.
    virtual bool cancelRequested() const = 0;
};

// The main window's bar and Cancel button.
class WindowRunPort final : public RunPort {
public:
    WindowRunPort(MainView& view, const RunState& state) : view_(view), state_(state) {}
    void setProgressRange(int low, int high) override { view_.setProgressRange(low, high); }
    void setProgressPosition(int position) override { view_.setProgressPosition(position); }
    bool cancelRequested() const override { return state_.CancelConversion != 0; }

private:
    MainView& view_;
    const RunState& state_;
};

// The bar of one run: each document spans `span` steps from 0 to documents *
// span; the position after document i is i * span. Page reports move it inside
// the span. The bar never goes back (a repeated attempt starts its count
// afresh) and never reaches a document's end before the document does.
class RunProgress {
public:
    void begin(RunPort& port, std::size_t documents);
    void beginAttempt() { reported_ = 0; }
    // pages: what CONVERT works through, 0 = unknown; reports: pages finished
    // since the last call.
    void pagesReported(int reports, double pages);
    void documentDone();
    int position() const { return position_; }
    int finished() const { return finished_; }

private:
    void show(int at);

    RunPort* port_ = nullptr;
    int span_ = 1;
    int finished_ = 0;     // documents done
    int position_ = 0;     // what the bar shows
    double reported_ = 0;  // page reports in this attempt
};

}  // namespace vbk
