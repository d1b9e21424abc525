// The factory the component registry looks up in this library; nothing else leaves it.
#include "pagemill/Control.h"

extern "C" __attribute__((visibility("default"))) vbk::Dispatch* VbkCreateComponent(const char* progId) {
    if (!pagemill::ServesProgId(progId)) return nullptr;
    try {
        return pagemill::CreateControl().release();
    } catch (...) {
        return nullptr;
    }
}
