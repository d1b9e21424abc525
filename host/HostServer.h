// The generic local-server host: loads one component library and answers the
// proxy's requests on a socket, one at a time.
#pragma once

#include "core/LocalServer.h"

#include <optional>
#include <string>
#include <vector>

namespace vbk::host {

struct HostOptions {
    std::string library;
    std::string progId;
    std::string registration;  // told to the library before its factory runs
};

// `--library <path> --progid <id> [--registration <file>]`; nullopt for anything else.
std::optional<HostOptions> ParseArguments(const std::vector<std::string>& args);

// The host's exit code when its component ran out of memory under the limit.
constexpr int kExitOutOfMemory = vbk::kHostExitOutOfMemory;

// Serves until the proxy closes its end; the exit code of the host.
int Serve(int fd, const HostOptions& options);

}  // namespace vbk::host
