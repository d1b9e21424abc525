// A component whose documents are scripts: the "PDF" names what the component
// does with it, so tests can make a host crash, hang or eat memory on demand.
//
// Script words (whitespace separated):
//   open:<act> / convert:<act>   act = crash | exit | hang | eat, when NUMPAGES is read / in CONVERT
//   pages=N pagems=M             CONVERT works N pages of M ms each, reporting each page
//   reads=N readms=M             CONVERT then reads N pages of M ms each as OCR does: reports
//                                each one begun, then every 250 ms while it lasts, then finished
//   result=R                     CONVERT answers R (default 0, which writes the output)
//   mark=<path>                  CONVERT first writes the host's process id to <path>
//   gate=<path>                  CONVERT then waits until <path> exists
//   convert:empty                CONVERT answers an empty value
//   open:refuse                  NUMPAGES raises an automation error (a failing call)
// Environment:
//   VBK_TEST_START_DEATHS=<file> while <file> holds a number above 0, a new host counts it down and dies
//   VBK_TEST_HANG_ALL=<file>     once <file> exists, every call of a host hangs
//   VBK_TEST_FORK_AT_START=<file> a new host forks a child that keeps the socket and sleeps, its id
//                                to <file> (while the component is made: a confined host forks no more)
// The output file holds "converted <pdf path>".
#include "core/Automation.h"
#include "core/LocalServer.h"

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace {

struct Script {
    bool readable = false;
    std::string onOpen, onConvert;
    int pages = 1;
    int pageMs = 0;
    int reads = 0;
    int readMs = 0;
    int result = 0;
    std::string mark;
    std::string gate;
};

Script ReadScript(const std::string& path) {
    Script script;
    std::ifstream in(path);
    if (!in) return script;
    script.readable = true;
    std::string word;
    while (in >> word) {
        const auto eq = word.find_first_of(":=");
        if (eq == std::string::npos) continue;
        const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
        if (key == "open") script.onOpen = value;
        if (key == "convert") script.onConvert = value;
        if (key == "pages") script.pages = std::atoi(value.c_str());
        if (key == "pagems") script.pageMs = std::atoi(value.c_str());
        if (key == "reads") script.reads = std::atoi(value.c_str());
        if (key == "readms") script.readMs = std::atoi(value.c_str());
        if (key == "result") script.result = std::atoi(value.c_str());
        if (key == "mark") script.mark = value;
        if (key == "gate") script.gate = value;
    }
    return script;
}

// A file holding a number: true (and the number one less) while it is above 0.
bool CountDown(const char* variable) {
    const char* file = std::getenv(variable);
    if (file == nullptr) return false;
    int left = 0;
    std::ifstream(file) >> left;
    if (left <= 0) return false;
    std::ofstream(file) << left - 1 << "\n";
    return true;
}

void HangIfAsked() {
    const char* file = std::getenv("VBK_TEST_HANG_ALL");
    if (file != nullptr && ::access(file, F_OK) == 0)
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void Act(const std::string& act) {
    if (act == "crash") std::raise(SIGSEGV);
    if (act == "exit") std::_Exit(3);
    if (act == "hang")
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    if (act == "eat") {
        // Touch every byte so the pages are real, and keep them all.
        static std::vector<std::unique_ptr<char[]>> eaten;
        for (;;) {
            constexpr std::size_t chunk = 16u << 20;
            eaten.emplace_back(new char[chunk]);
            std::memset(eaten.back().get(), 1, chunk);
        }
    }
}

std::string OutputPathFor(const std::string& pdf, const std::string& output) {
    const std::string name = pdf.substr(pdf.rfind('/') + 1);
    const std::string text = name.substr(0, name.rfind('.')) + ".txt";
    if (output.empty()) return pdf.substr(0, pdf.rfind('/') + 1) + text;
    if (output.back() == '/') return output + text;
    return output;
}

class ScriptedComponent : public vbk::Dispatch {
public:
    vbk::AutomationValue get(const std::string& member) override {
        HangIfAsked();
        if (member == "NUMPAGES") {
            const Script script = ReadScript(text("PDFFILENAME"));
            if (script.onOpen == "refuse") throw vbk::AutomationError("Refused", 5);
            Act(script.onOpen);
            return script.readable ? script.pages : 0;
        }
        if (member == "PID") return static_cast<double>(::getpid());
        if (member == "OUTPUTFILENAME") return written_;
        vbk::throwUnknownMember(member);
    }

    void put(const std::string& member, const vbk::AutomationValue& value) override {
        HangIfAsked();
        if (member == "REFUSE" || (member == "LIMITED" && value.toNumber() >= 10))
            throw vbk::AutomationError("Value refused", 5);
        properties_[member] = value;
    }

    vbk::AutomationValue call(const std::string& member, const std::vector<vbk::AutomationValue>&) override {
        HangIfAsked();
        if (member != "CONVERT") vbk::throwUnknownMember(member);
        const std::string pdf = text("PDFFILENAME");
        const Script script = ReadScript(pdf);
        if (!script.readable) return -2;
        if (script.onConvert == "empty") return vbk::AutomationValue();
        if (!script.mark.empty()) std::ofstream(script.mark) << ::getpid() << "\n";
        while (!script.gate.empty() && ::access(script.gate.c_str(), F_OK) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Act(script.onConvert);
        for (int page = 0; page < script.pages; ++page) {
            std::this_thread::sleep_for(std::chrono::milliseconds(script.pageMs));
            if (pageDone_ != nullptr) pageDone_(pageContext_);
        }
        for (int page = 0; page < script.reads; ++page) {
            if (reading_ != nullptr) reading_(pageContext_, 1);
            for (int ms = 0; ms < script.readMs; ms += 250) {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(250, script.readMs - ms)));
                if (reading_ != nullptr) reading_(pageContext_, 0);
            }
            if (pageDone_ != nullptr) pageDone_(pageContext_);
        }
        if (script.result != 0) return script.result;
        written_ = OutputPathFor(pdf, text("OUTPUTFILENAME"));
        std::ofstream(written_) << "converted " << pdf << "\n";
        return 0;
    }

private:
    std::string text(const std::string& member) const {
        const auto it = properties_.find(member);
        return it == properties_.end() ? std::string() : it->second.toText();
    }

    std::map<std::string, vbk::AutomationValue> properties_;
    std::string written_;

public:
    VbkProgressFn pageDone_ = nullptr;
    VbkReadingFn reading_ = nullptr;
    void* pageContext_ = nullptr;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) vbk::Dispatch* VbkCreateComponent(const char* progId) {
    if (std::strcmp(progId, "VbkTest.Server") != 0 && std::strcmp(progId, "PAGEMILL.PAGEMILLCtrl") != 0) return nullptr;
    if (CountDown("VBK_TEST_START_DEATHS")) std::_Exit(3);
    if (const char* mark = std::getenv("VBK_TEST_FORK_AT_START")) {
        const pid_t child = ::fork();
        if (child == 0)
            for (;;) std::this_thread::sleep_for(std::chrono::hours(1));  // keeps every descriptor
        std::ofstream(mark) << child << "\n";
    }
    return new ScriptedComponent;
}

extern "C" __attribute__((visibility("default"))) vbk::Dispatch* VbkCreateReportingComponent(const char* progId,
                                                                                             VbkProgressFn pageDone,
                                                                                             VbkReadingFn reading,
                                                                                             void* context) {
    auto* component = static_cast<ScriptedComponent*>(VbkCreateComponent(progId));
    if (component != nullptr) {
        component->pageDone_ = pageDone;
        component->reading_ = reading;
        component->pageContext_ = context;
    }
    return component;
}

// What VBK_TEST_ACCEPTS holds, when set: the puts this component says it accepts whatever their value.
extern "C" __attribute__((visibility("default"))) const char* VbkAcceptedPuts(const char*) {
    return std::getenv("VBK_TEST_ACCEPTS");
}
