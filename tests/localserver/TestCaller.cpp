// A caller that goes away without closing its component: `hang` starts a
// document that never ends (the test kills this process), `leak` exits while
// still holding the proxy. Prints the host's process id first.
#include "core/LocalServer.h"

#include <cstdio>
#include <string>

int main(int argc, char* argv[]) {
    if (argc != 5) return 2;
    const std::string mode = argv[4];
    auto* proxy = new vbk::LocalServerProxy({argv[1], {"--library", argv[2], "--progid", "VbkTest.Server"}}, {});
    std::string detail;
    if (!proxy->start(detail)) return 1;
    std::printf("%d\n", static_cast<int>(proxy->hostProcessId()));
    std::fflush(stdout);
    if (mode == "hang") {
        proxy->put("PDFFILENAME", argv[3]);
        proxy->call("CONVERT");
    }
    return 0;  // the proxy is never destroyed
}
