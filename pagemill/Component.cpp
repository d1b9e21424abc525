// The factory the component registry looks up in this library; nothing else leaves it.
#include "pagemill/Control.h"
#include "pagemill/PageMill.h"

extern "C" __attribute__((visibility("default"))) vbk::Dispatch* VbkCreateComponent(const char* progId) {
    if (!pagemill::ServesProgId(progId)) return nullptr;
    try {
        return pagemill::CreateControl().release();
    } catch (...) {
        return nullptr;
    }
}

// The local-server host makes its control with this one, to learn that pages keep
// coming and that pages read by OCR, which take seconds each, go on.
extern "C" __attribute__((visibility("default"))) vbk::Dispatch* VbkCreateReportingComponent(
    const char* progId, void (*pageDone)(void*), void (*reading)(void*, int), void* context) {
    if (!pagemill::ServesProgId(progId)) return nullptr;
    try {
        std::function<void()> report;
        if (pageDone != nullptr) report = [pageDone, context] { pageDone(context); };
        std::function<void(int)> read;
        if (reading != nullptr) read = [reading, context](int begun) { reading(context, begun); };
        return pagemill::CreateControl(std::move(report), std::move(read)).release();
    } catch (...) {
        return nullptr;
    }
}

// The host passes these on, so the puts of the first document travel together.
extern "C" __attribute__((visibility("default"))) const char* VbkAcceptedPuts(const char* progId) {
    try {
        return pagemill::ServesProgId(progId) ? pagemill::AcceptedPuts() : nullptr;
    } catch (...) {
        return nullptr;  // none declared: each kind is tried once, as with any component
    }
}

// The host tells the registration file before the factory runs: [PageMill] holds the OCR settings.
extern "C" __attribute__((visibility("default"))) void VbkSetRegistration(const char* registrationFile) {
    try {
        pagemill::ReadComponentSettings(registrationFile ? registrationFile : "");
    } catch (...) {
    }
}
