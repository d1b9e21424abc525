// A component whose documents are scripts: the "PDF" names what the component
// does with it, so tests can make a host crash, hang or eat memory on demand.
//
// Script words (whitespace separated):
//   open:<act> / convert:<act>   act = crash | exit | hang | eat, when NUMPAGES is read / in CONVERT
//   pages=N pagems=M             CONVERT works N pages of M ms each, reporting each page
//   result=R                     CONVERT answers R (default 0, which writes the output)
//   mark=<path>                  CONVERT first writes the host's process id to <path>
// The output file holds "converted <pdf path>".
#include "core/Automation.h"
#include "core/LocalServer.h"

#include <unistd.h>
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

VbkProgressFn g_progress = nullptr;
void* g_progressContext = nullptr;

struct Script {
    bool readable = false;
    std::string onOpen, onConvert;
    int pages = 1;
    int pageMs = 0;
    int result = 0;
    std::string mark;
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
        if (key == "result") script.result = std::atoi(value.c_str());
        if (key == "mark") script.mark = value;
    }
    return script;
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
        if (member == "NUMPAGES") {
            const Script script = ReadScript(text("PDFFILENAME"));
            Act(script.onOpen);
            return script.readable ? script.pages : 0;
        }
        if (member == "PID") return static_cast<double>(::getpid());
        if (member == "OUTPUTFILENAME") return written_;
        vbk::throwUnknownMember(member);
    }

    void put(const std::string& member, const vbk::AutomationValue& value) override {
        if (member == "REFUSE" || (member == "LIMITED" && value.toNumber() >= 10))
            throw vbk::AutomationError("Value refused", 5);
        properties_[member] = value;
    }

    vbk::AutomationValue call(const std::string& member, const std::vector<vbk::AutomationValue>&) override {
        if (member != "CONVERT") vbk::throwUnknownMember(member);
        const std::string pdf = text("PDFFILENAME");
        const Script script = ReadScript(pdf);
        if (!script.readable) return -2;
        if (!script.mark.empty()) std::ofstream(script.mark) << ::getpid() << "\n";
        Act(script.onConvert);
        for (int page = 0; page < script.pages; ++page) {
            std::this_thread::sleep_for(std::chrono::milliseconds(script.pageMs));
            if (g_progress != nullptr) g_progress(g_progressContext);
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
};

}  // namespace

extern "C" __attribute__((visibility("default"))) vbk::Dispatch* VbkCreateComponent(const char* progId) {
    if (std::strcmp(progId, "VbkTest.Server") != 0 && std::strcmp(progId, "PAGEMILL.PAGEMILLCtrl") != 0) return nullptr;
    return new ScriptedComponent;
}

extern "C" __attribute__((visibility("default"))) void VbkSetProgressHook(VbkProgressFn hook, void* context) {
    g_progress = hook;
    g_progressContext = context;
}
