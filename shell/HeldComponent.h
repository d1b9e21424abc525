// The main window's component. A call on it may handle window events (its
// sink's waits), and a close handled there releases the component; the
// object must not go while that call is still running inside it.
#pragma once

#include "core/Automation.h"

#include <memory>
#include <mutex>

namespace vbk::shell {

class HeldComponent final : public Dispatch {
public:
    explicit HeldComponent(std::unique_ptr<Dispatch> object);

    AutomationValue get(const std::string& member) override;
    void put(const std::string& member, const AutomationValue& value) override;
    AutomationValue call(const std::string& member, const std::vector<AutomationValue>& args = {}) override;

    // Lets the component go now, or when the last call in flight returns. Calls
    // made after it fail with an automation error.
    void release();
    bool released() const;
    // The component itself; null once released.
    Dispatch* object() const;

private:
    class InFlight;

    mutable std::mutex lock_;
    std::unique_ptr<Dispatch> object_;
    int inFlight_ = 0;
    bool releasing_ = false;
};

}  // namespace vbk::shell
