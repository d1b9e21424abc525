/*
 * Answers as a component would, from a script. Each access is logged first, then its member name
 * is checked, then it is counted for a scripted failure, and only then does it take effect. A
 * refused or failing access therefore still leaves its log line, but a failing put stores nothing.
 */
#include "tests/support/ScriptedComponent.h"

#include "tests/support/OptionRows.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

namespace vbk::test {

namespace {

std::string EnvText(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

void HoldAtGate(const std::string& gate) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // wait starts. The wait has no time limit.
    std::ofstream(gate + "/begun") << "begun\n";
    while (!std::ifstream(gate + "/open")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

ScriptedComponent::ScriptedComponent(Script script, std::vector<std::string>* log)
    : script_(std::move(script)), log_(log ? log : &ownLog_) {}

std::string ScriptedComponent::Describe(const std::string& access, const std::string& member,
                                        const AutomationValue* value) {
    std::string line = access + " " + member;
    if (value && value->isNumber()) line += " number:" + value->toText();
    if (value && value->isText()) line += " text:" + value->toText();
    return line;
}

void ScriptedComponent::record(const std::string& line) {
    log_->push_back(line);
}

void ScriptedComponent::maybeFail(const std::string& member) {
    // Counts from 1, so failAt 0 never matches. Gets and puts of one member share the count, and
    // only the n-th fails: later ones succeed again.
    const int n = ++calls_[member];
    if (member == script_.failMember && n == script_.failAt) throw AutomationError("scripted failure of " + member);
}

AutomationValue ScriptedComponent::get(const std::string& member) {
    record(Describe("get", member, nullptr));
    if (member != "NUMPAGES" && member != "OUTPUTFILENAME") throwUnknownMember(member);
    maybeFail(member);
    if (member == "NUMPAGES") return script_.numPages;
    return properties_["OUTPUTFILENAME"].toText();
}

void ScriptedComponent::put(const std::string& member, const AutomationValue& value) {
    record(Describe("put", member, &value));
    static const std::set<std::string> members = PutMembers();
    if (!members.count(member)) throwUnknownMember(member);
    maybeFail(member);
    properties_[member] = value;
}

AutomationValue ScriptedComponent::call(const std::string& member, const std::vector<AutomationValue>&) {
    record(Describe("call", member, nullptr));
    if (member != "CONVERT") throwUnknownMember(member);
    maybeFail(member);
    if (!script_.gate.empty()) HoldAtGate(script_.gate);
    // Results {0, -2} answer 0, -2, -2: the index stops at the last entry. The list must not be
    // empty, or size() - 1 wraps around.
    const std::size_t i = std::min(converts_++, script_.results.size() - 1);
    return static_cast<double>(script_.results[i]);
}

Script ScriptFromEnvironment() {
    Script script;
    const std::string results = EnvText("VBK_SCRIPT_RESULTS");
    if (!results.empty()) {
        script.results.clear();
        std::size_t start = 0;
        // "0,-2" gives 0 from start 0 and -2 from start 2; start then becomes 5, past the size of
        // 4. An empty piece, as after a trailing comma, makes stoi throw.
        while (start <= results.size()) {
            std::size_t comma = results.find(',', start);
            if (comma == std::string::npos) comma = results.size();
            script.results.push_back(std::stoi(results.substr(start, comma - start)));
            start = comma + 1;
        }
    }
    script.gate = EnvText("VBK_SCRIPT_GATE");
    const std::string fail = EnvText("VBK_SCRIPT_FAIL");
    // Without '@' the defaults stay and no failure is scripted.
    if (const std::size_t at = fail.find('@'); at != std::string::npos) {
        script.failMember = fail.substr(0, at);
        script.failAt = std::stoi(fail.substr(at + 1));
    }
    return script;
}

}  // namespace vbk::test
