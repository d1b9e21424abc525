// The real component behind a gate: CONVERT of a document whose name starts
// with "held-" waits until the file VBK_TEST_GATE exists, then converts as
// PAGEMILL does. A test holds a document as long as it likes without a slow
// document; every other call goes straight through.
#include "core/Automation.h"
#include "core/LocalServer.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

// The static is set on the first call, so the library is loaded once and the outcome, null
// included, stands for the life of the process. It is not closed here, since components made from
// its code may still be in use.
void* PageMill() {
    static void* library = ::dlopen(VBK_PAGEMILL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    return library;
}

template <typename Fn>
Fn Symbol(const char* name) {
    // Looking the name up through the library's handle finds the real factory and not the function
    // of the same name exported below. Null means that the library or the symbol is missing, so
    // callers test before they call.
    return PageMill() ? reinterpret_cast<Fn>(::dlsym(PageMill(), name)) : nullptr;
}

bool Held(const std::string& pdf) {
    // Without a '/' rfind gives npos, and npos + 1 wraps to 0, so the whole text is the name.
    // "/in/held-a.pdf" gives "held-a.pdf".
    const std::string name = pdf.substr(pdf.rfind('/') + 1);
    return name.rfind("held-", 0) == 0;
}

void WaitForGate() {
    // With the variable unset there is no wait. Otherwise the file is looked for every 20 ms, with
    // no time limit.
    const char* gate = std::getenv("VBK_TEST_GATE");
    while (gate != nullptr && ::access(gate, F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

class Holding : public vbk::Dispatch {
public:
    // Takes ownership: inner is deleted together with the wrapper.
    explicit Holding(vbk::Dispatch* inner) : inner_(inner) {}
    vbk::AutomationValue get(const std::string& member) override { return inner_->get(member); }
    void put(const std::string& member, const vbk::AutomationValue& value) override { inner_->put(member, value); }
    vbk::AutomationValue call(const std::string& member, const std::vector<vbk::AutomationValue>& args) override {
        // The name is read back from the wrapped component, so the PDFFILENAME put before this
        // call decides whether it waits.
        if (Held(inner_->get("PDFFILENAME").toText())) WaitForGate();
        return inner_->call(member, args);
    }

private:
    std::unique_ptr<vbk::Dispatch> inner_;
};

// A null from the real factory stays null, so the caller sees the failure instead of a wrapper
// around nothing.
vbk::Dispatch* Wrap(vbk::Dispatch* inner) {
    return inner ? new Holding(inner) : nullptr;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) vbk::Dispatch* VbkCreateComponent(const char* progId) {
    const auto create = Symbol<vbk::Dispatch* (*)(const char*)>("VbkCreateComponent");
    return create ? Wrap(create(progId)) : nullptr;
}

extern "C" __attribute__((visibility("default"))) vbk::Dispatch* VbkCreateReportingComponent(const char* progId,
                                                                                             VbkProgressFn pageDone,
                                                                                             VbkReadingFn reading,
                                                                                             void* context) {
    // The callbacks and their context go straight to the real component; the wrapper takes no part
    // in progress reports.
    const auto create = Symbol<VbkCreateReportingComponentFn>(VBK_REPORTING_FACTORY_SYMBOL);
    return create ? Wrap(create(progId, pageDone, reading, context)) : nullptr;
}

extern "C" __attribute__((visibility("default"))) void VbkSetRegistration(const char* registrationFile) {
    if (const auto set = Symbol<void (*)(const char*)>("VbkSetRegistration")) set(registrationFile);
}
