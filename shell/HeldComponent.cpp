/*
 * Forwards each call to the owned component while counting the calls in progress, so that a
 * release arriving during a call is put off until the last one returns. The count, the release
 * flag and the pointer change only under one mutex, which is not held during the forwarded call,
 * so calls may nest.
 */
#include "shell/HeldComponent.h"

namespace vbk::shell {

// Counts a call for its whole length; the last one out lets a released component go.
class HeldComponent::InFlight {
public:
    explicit InFlight(HeldComponent& held) : held_(held) {
        std::lock_guard<std::mutex> hold(held_.lock_);
        // A throw here comes before the count goes up, and the destructor does not run for it, so
        // the count stays balanced.
        if (held_.releasing_ || !held_.object_) throw AutomationError("the component has been released");
        object_ = held_.object_.get();
        ++held_.inFlight_;
    }
    ~InFlight() {
        // Declared outside the locked block, so the component is destroyed after the mutex is free
        // and its destructor may call back into this object.
        std::unique_ptr<Dispatch> gone;
        {
            std::lock_guard<std::mutex> hold(held_.lock_);
            if (--held_.inFlight_ == 0 && held_.releasing_) gone = std::move(held_.object_);
        }
    }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
    Dispatch& object() const { return *object_; }

private:
    HeldComponent& held_;
    Dispatch* object_ = nullptr;
};

HeldComponent::HeldComponent(std::unique_ptr<Dispatch> object) : object_(std::move(object)) {}

AutomationValue HeldComponent::get(const std::string& member) {
    InFlight call(*this);
    return call.object().get(member);
}

void HeldComponent::put(const std::string& member, const AutomationValue& value) {
    InFlight call(*this);
    call.object().put(member, value);
}

AutomationValue HeldComponent::call(const std::string& member, const std::vector<AutomationValue>& args) {
    InFlight call(*this);
    return call.object().call(member, args);
}

void HeldComponent::release() {
    std::unique_ptr<Dispatch> gone;
    std::lock_guard<std::mutex> hold(lock_);
    releasing_ = true;
    // With one call running the count is 1, so the object stays and that call's InFlight destroys
    // it.
    if (inFlight_ == 0) gone = std::move(object_);
}

bool HeldComponent::released() const {
    std::lock_guard<std::mutex> hold(lock_);
    return releasing_;
}

Dispatch* HeldComponent::object() const {
    std::lock_guard<std::mutex> hold(lock_);
    return releasing_ ? nullptr : object_.get();
}

}  // namespace vbk::shell
