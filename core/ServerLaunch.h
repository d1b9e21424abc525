// Serving a registration of Kind=server: the command that runs its host, the
// limits its registration file sets, and the proxy started with both. The
// registry calls this; the local-server support itself knows no registry.
#pragma once

#include "core/LocalServer.h"
#include "core/Registration.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vbk {

// The limits of a registration file (defaults for missing keys).
LocalServerLimits ReadLocalServerLimits(const std::string& registrationFile);

// Limits a program's command line sets over every registration's (process-wide,
// for hosts started from then on). A whole-document limit is then exact:
// pages read by OCR no longer extend it, and waiting for progress never outlasts it.
struct LimitOverrides {
    std::optional<std::chrono::seconds> documentTimeout;
    std::optional<std::uint64_t> memoryLimit;  // bytes; 0 = none
};
void SetLimitOverrides(const LimitOverrides& overrides);
LocalServerLimits WithOverrides(LocalServerLimits limits, const LimitOverrides& overrides);

// The command that serves reg: the generic host for a component library, the
// registered executable otherwise. hostProgram "" = find vbkhost next to the
// programs (<bin>/../lib/verbatik/vbkhost) or beside the library.
LocalServerCommand ServerCommandFor(const Registration& reg, const std::string& hostProgram = {});

// What the registry does for Kind=server: starts the host with the limits of the
// registration file that named reg, sink handed to its proxy.
CreateResult LaunchLocalServer(const Registration& reg, CallSink* sink = nullptr);

}  // namespace vbk
