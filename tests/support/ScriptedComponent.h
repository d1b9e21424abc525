// A component for tests: records every call with its value and answers the
// result codes and failures the test chose.
#pragma once

#include "core/Automation.h"

#include <map>
#include <string>
#include <vector>

namespace vbk::test {

struct Script {
    std::vector<std::int32_t> results{0};  // CONVERT answers in turn; the last one repeats
    std::string failMember;                // this member raises an automation error ...
    int failAt = 0;                        // ... at its n-th call (1-based); 0 = never
    double numPages = 1;
    // A folder: CONVERT writes "begun" there and holds the document until the
    // test writes "open" (or the call is stopped), whatever the machine's speed.
    std::string gate;
};

class ScriptedComponent : public Dispatch {
public:
    explicit ScriptedComponent(Script script, std::vector<std::string>* log = nullptr);

    AutomationValue get(const std::string& member) override;
    void put(const std::string& member, const AutomationValue& value) override;
    AutomationValue call(const std::string& member, const std::vector<AutomationValue>& args) override;

    const std::vector<std::string>& log() const { return *log_; }

    // "put NAME number:5", "put NAME text:abc", "get NAME", "call NAME".
    static std::string Describe(const std::string& access, const std::string& member, const AutomationValue* value);

private:
    void record(const std::string& line);
    void maybeFail(const std::string& member);

    Script script_;
    std::vector<std::string> ownLog_;
    std::vector<std::string>* log_;
    std::map<std::string, int> calls_;
    std::map<std::string, AutomationValue> properties_;
    std::size_t converts_ = 0;
};

// The settings of the loadable form come from the environment:
// VBK_SCRIPT_LOG (file the calls are appended to), VBK_SCRIPT_RESULTS ("0,-2"),
// VBK_SCRIPT_FAIL ("MEMBER@n"), VBK_SCRIPT_GATE (the gate folder).
Script ScriptFromEnvironment();

}  // namespace vbk::test
