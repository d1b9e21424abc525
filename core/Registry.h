// Component registry: maps a ProgID to a component and creates it.
//
// A registration is a small profile file "<ProgID>.component" in a registry folder:
//   [Component]
//   ProgID=PAGEMILL.PAGEMILLCtrl
//   Kind=library            ; in-process shared library
//   Path=libpagemill.so     ; relative paths are taken from the registration's folder
// or Kind=server with Path naming a local-server executable.
//
// Registry folders, searched in order (the first registration found wins):
//   1. VBK_COMPONENT_REGISTRY, a ':'-separated list, when set (it replaces the rest);
//   2. <folder of the running executable>/../lib/verbatik/components — the build tree
//      and an installed tree have the same shape, so both find their own component;
//   3. $XDG_DATA_HOME/verbatik/components (default ~/.local/share/...);
//   4. /etc/verbatik/components.
#pragma once

#include "core/Automation.h"
#include "core/Registration.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vbk {

class CallSink;

using ComponentFactory = std::function<std::unique_ptr<Dispatch>()>;

class ComponentRegistry {
public:
    // The registry of this process, searched as described above. It cannot be
    // changed: code that wants factories or a launcher of its own (tests) makes
    // a registry of its own.
    static const ComponentRegistry& instance();

    // Searches the folders described above.
    ComponentRegistry() = default;
    // Searches only these folders.
    explicit ComponentRegistry(std::vector<std::string> folders);

    std::vector<std::string> searchFolders() const;
    std::optional<Registration> find(const std::string& progId) const;

    // Never throws: an absent or broken component is a status, not a crash.
    // sink hears the calls of a local-server component (see CallSink) and must
    // outlive it; an in-process component ignores it.
    CreateResult create(const std::string& progId, CallSink* sink = nullptr) const;

    // In-process factories registered by code; they take precedence.
    void registerFactory(const std::string& progId, ComponentFactory factory);
    void unregisterFactory(const std::string& progId);

    // Starts a local server registration; installed by the local-server support.
    using ServerLauncher = std::function<std::unique_ptr<Dispatch>(const Registration&, CallSink* sink)>;
    void setServerLauncher(ServerLauncher launcher);

private:
    std::optional<std::vector<std::string>> folders_;
    std::vector<std::pair<std::string, ComponentFactory>> factories_;
    ServerLauncher serverLauncher_;
};

// Reads one registration file; nullopt when it is not a valid registration.
std::optional<Registration> ReadRegistration(const std::string& file);

}  // namespace vbk
