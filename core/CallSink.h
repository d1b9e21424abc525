// What a caller hears while a call on a component in another process goes on,
// and how it stops one. The sink is handed to the component when it is made;
// an in-process component has nothing to wait for and never calls it.
#pragma once

#include "core/Automation.h"

#include <atomic>

namespace vbk {

class CallSink {
public:
    virtual ~CallSink() = default;
    // On the calling thread, every kWaitHookInterval or so while a call waits
    // (the window repaints and takes clicks here). It must not call the component.
    virtual void waiting() {}
    // Pages finished since the last report, on the calling thread.
    virtual void pagesFinished(int pages) { (void)pages; }
    // Asked while a call waits: true ends the call at once, its host stopped,
    // and the call raises CallStopped.
    virtual bool stopRequested() { return false; }
};

// Number of the automation error a stopped call raises.
constexpr int kCallStoppedError = 1223;

class CallStopped : public AutomationError {
public:
    CallStopped() : AutomationError("The call was cancelled", kCallStoppedError) {}
};

// The sink of a component made before the run that uses it (the window's): it
// hands every report to the sink the run routes it to, and to nothing between runs.
class CallSinkRelay final : public CallSink {
public:
    void route(CallSink* target) { target_.store(target); }
    CallSink* target() const { return target_.load(); }
    void waiting() override {
        if (CallSink* t = target_.load()) t->waiting();
    }
    void pagesFinished(int pages) override {
        if (CallSink* t = target_.load()) t->pagesFinished(pages);
    }
    bool stopRequested() override {
        CallSink* t = target_.load();
        return t != nullptr && t->stopRequested();
    }

private:
    std::atomic<CallSink*> target_{nullptr};
};

}  // namespace vbk
