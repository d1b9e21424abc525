/*
 * Turns the command line into options and serves on descriptor 3, returning Serve's exit code, or
 * 2 after printing the usage.
 */
#include "host/HostServer.h"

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
    return vbk::host::Serve(3, *options);
}
