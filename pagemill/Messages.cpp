// poppler's messages stay inside the component: printed only with PAGEMILL_DEBUG.
#include "pagemill/Debug.h"
#include "pagemill/Extract.h"

#include <poppler-global.h>

#include <poppler/Error.h>
#include <poppler/GlobalParams.h>

#include <unistd.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace pagemill {
namespace {

// Called from any thread that parses; stderr writes of one line do not interleave.
void OnPopplerMessage(const std::string& message, void*) {
    Debug("%s", message.c_str());
}

void OnCoreMessage(ErrorCategory, Goffset, const char* message) {
    Debug("%s", message);
}

}  // namespace

bool DebugOutput() {
    static const bool on = [] {
        const char* debug = std::getenv("PAGEMILL_DEBUG");
        return debug && *debug && std::strcmp(debug, "0") != 0;
    }();
    return on;
}

void Debug(const char* format, ...) {
    if (!DebugOutput()) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The process names the host: hosts of documents side by side write at once.
    std::fprintf(stderr, "pagemill[%d]: %s\n", static_cast<int>(::getpid()), line);
}

void RoutePopplerMessages() {
    static std::once_flag once;
    std::call_once(once, [] {
        // poppler's global parameters, kept while the engine's library is loaded;
        // the first to make them sets the error callback, and poppler-cpp routes
        // its own when it came first.
        static GlobalParamsIniter params(OnCoreMessage);
        poppler::set_debug_error_function(OnPopplerMessage, nullptr);
    });
}

}  // namespace pagemill
