#include "host/HostServer.h"

#include <unistd.h>
#include <cstdio>

int main(int argc, char* argv[]) {
    const auto options = vbk::host::ParseArguments({argv + 1, argv + argc});
    if (!options) {
        std::fputs(
            "usage: vbkhost --library <component library> --progid <ProgID>\n"
            "Started by the Verbatik programs with a socket on descriptor 3.\n",
            stderr);
        return 2;
    }
    const int code = vbk::host::Serve(3, *options);
    // Every call has been answered and every text closed: what exit would add
    // is freeing the component and its libraries' caches, a cost of each
    // host and nobody's gain.
    std::fflush(nullptr);
    ::_exit(code);
}
