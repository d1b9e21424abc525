/*
 * Turns a server registration into a running host process behind a proxy. LaunchLocalServer builds
 * the command, reads the limits from the registration file, lays the process-wide overrides over
 * them and starts the proxy with the result. The overrides are shared state behind a mutex, so
 * they must be set before the launches they are meant to affect.
 */
#include "core/ServerLaunch.h"

#include "core/Paths.h"
#include "core/Profile.h"

#include <unistd.h>
#include <algorithm>
#include <exception>
#include <mutex>

namespace vbk {

namespace {

// Accepts "libx.so" and versioned names such as "libx.so.1". Without a slash, rfind gives npos and
// adding 1 wraps to 0, so the whole path is the name.
bool IsComponentLibrary(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    return (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) || name.find(".so.") != std::string::npos;
}

bool IsExecutable(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

std::string FolderOf(const std::string& path) {
    return path.substr(0, path.rfind('/') + 1);
}

std::mutex overridesMutex;
LimitOverrides overrides;

// Returns a copy, so the lock is not held while a host starts.
LimitOverrides CurrentOverrides() {
    std::lock_guard lock(overridesMutex);
    return overrides;
}

}  // namespace

void SetLimitOverrides(const LimitOverrides& given) {
    std::lock_guard lock(overridesMutex);
    overrides = given;
}

LocalServerLimits WithOverrides(LocalServerLimits limits, const LimitOverrides& given) {
    if (given.documentTimeout) {
        limits.documentTimeout = *given.documentTimeout;
        limits.readPageTimeout = {};
        // With a 30-second document limit, a progress limit of 60 seconds drops to 30; with 900 it
        // stays 60.
        limits.progressTimeout = std::min(limits.progressTimeout, limits.documentTimeout);
    }
    if (given.memoryLimit) limits.memoryLimit = *given.memoryLimit;
    return limits;
}

LocalServerLimits ReadLocalServerLimits(const std::string& registrationFile) {
    LocalServerLimits limits;
    std::string content;
    if (registrationFile.empty() || !ReadWholeFile(registrationFile, content)) return limits;
    const std::int64_t seconds = ParseProfileNumber(ProfileLookup(content, "LocalServer", "ProgressTimeout", "60"));
    const std::int64_t mebibytes = ParseProfileNumber(ProfileLookup(content, "LocalServer", "MemoryLimit", "2048"));
    const std::int64_t whole = ParseProfileNumber(ProfileLookup(content, "LocalServer", "DocumentTimeout", "900"));
    const std::int64_t perPage = ParseProfileNumber(ProfileLookup(content, "LocalServer", "ReadPageTimeout", "20"));
    // Zero or less leaves the default for the document and progress limits, while the page and
    // memory limits accept 0. The caps, here seven days, bound what a file can ask for.
    if (whole > 0) limits.documentTimeout = std::chrono::seconds(std::min<std::int64_t>(whole, 7 * 86'400));
    if (perPage >= 0) limits.readPageTimeout = std::chrono::seconds(std::min<std::int64_t>(perPage, 86'400));
    if (seconds > 0) limits.progressTimeout = std::chrono::seconds(std::min<std::int64_t>(seconds, 86'400));
    // Mebibytes to bytes: 2048 becomes 2147483648. The cap keeps the shifted value at 2^50 or
    // below, well within 64 bits.
    if (mebibytes >= 0)
        limits.memoryLimit = static_cast<std::uint64_t>(std::min<std::int64_t>(mebibytes, 1 << 30)) << 20;
    return limits;
}

LocalServerCommand ServerCommandFor(const Registration& reg, const std::string& hostProgram) {
    if (!IsComponentLibrary(reg.path)) return {reg.path, {"--progid", reg.progId}};
    std::string host = hostProgram;
    if (host.empty()) {
        const std::vector<std::string> candidates{ExecutableFolder() + "../lib/verbatik/vbkhost",
                                                  FolderOf(reg.path) + "vbkhost"};
        const auto found = std::find_if(candidates.begin(), candidates.end(), IsExecutable);
        // With no executable candidate the first is still named, so the failure surfaces when the
        // proxy starts.
        host = found != candidates.end() ? *found : candidates.front();
    }
    LocalServerCommand command{host, {"--library", reg.path, "--progid", reg.progId}};
    if (!reg.file.empty()) command.arguments.insert(command.arguments.end(), {"--registration", reg.file});
    return command;
}

CreateResult LaunchLocalServer(const Registration& reg, CallSink* sink) {
    CreateResult result;
    // Set beforehand, so a failed start and an exception both leave this status, with the cause in
    // detail.
    result.status = CreateStatus::CannotLoad;
    try {
        auto proxy = std::make_unique<LocalServerProxy>(
            ServerCommandFor(reg), WithOverrides(ReadLocalServerLimits(reg.file), CurrentOverrides()), sink);
        if (!proxy->start(result.detail)) return result;
        result.status = CreateStatus::Created;
        result.object = std::move(proxy);
    } catch (const std::exception& e) {
        result.detail = e.what();
    }
    return result;
}

}  // namespace vbk
