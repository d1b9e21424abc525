// poppler's messages stay inside the component: printed only with PAGEMILL_DEBUG.
#include "pagemill/Extract.h"

#include <poppler-global.h>

#include <poppler/Error.h>
#include <poppler/GlobalParams.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace pagemill {
namespace {

std::atomic<bool> g_debugMessages{false};

void OnPopplerMessage(const std::string& message, void*) {
    // Called from any thread that parses; stderr writes of one line do not interleave.
    if (g_debugMessages.load(std::memory_order_relaxed)) std::fprintf(stderr, "pagemill: %s\n", message.c_str());
}

void OnCoreMessage(ErrorCategory, Goffset, const char* message) {
    if (g_debugMessages.load(std::memory_order_relaxed)) std::fprintf(stderr, "pagemill: %s\n", message);
}

}  // namespace

void RoutePopplerMessages() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char* debug = std::getenv("PAGEMILL_DEBUG");
        g_debugMessages = debug && *debug && std::strcmp(debug, "0") != 0;
        // poppler's global parameters, kept while the engine's library is loaded;
        // the first to make them sets the error callback, and poppler-cpp routes
        // its own when it came first.
        static GlobalParamsIniter params(OnCoreMessage);
        poppler::set_debug_error_function(OnPopplerMessage, nullptr);
    });
}

}  // namespace pagemill
