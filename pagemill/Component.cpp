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

// The local-server host makes its control with this one, to learn that pages keep coming.
extern "C" __attribute__((visibility("default"))) vbk::Dispatch* VbkCreateComponentWithProgress(const char* progId,
                                                                                                void (*pageDone)(void*),
                                                                                                void* context) {
    if (!pagemill::ServesProgId(progId)) return nullptr;
    try {
        std::function<void()> report;
        if (pageDone != nullptr) report = [pageDone, context] { pageDone(context); };
        return pagemill::CreateControl(std::move(report)).release();
    } catch (...) {
        return nullptr;
    }
}

// The host looks this up to hear of pages read by OCR, which take seconds each.
extern "C" __attribute__((visibility("default"))) void VbkSetReadingHook(void (*hook)(void*, int), void* context) {
    pagemill::SetPageReadingHook(hook, context);
}

// The host tells the registration file before the factory runs: [PageMill] holds the OCR settings.
extern "C" __attribute__((visibility("default"))) void VbkSetRegistration(const char* registrationFile) {
    try {
        pagemill::ReadComponentSettings(registrationFile ? registrationFile : "");
    } catch (...) {
    }
}
