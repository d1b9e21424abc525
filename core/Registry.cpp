/*
 * Resolves a ProgID to a component and creates it. Factories registered in code are tried first,
 * then the registration files in the search folders, whose kind decides between loading a shared
 * library and launching a local server. Nothing found in the folders is cached: each lookup lists
 * and reads them again, so a registration added while the process runs is seen by the next call.
 * Failures on the way are turned into a CreateResult with a status and a detail text.
 */
#include "core/Registry.h"

#include "core/Paths.h"
#include "core/Profile.h"
#include "core/ServerLaunch.h"

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

namespace vbk {

namespace {

// Compares byte by byte, ignoring case. The casts matter because tolower is undefined for negative
// char values.
bool SameProgId(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Empty entries are dropped: "/a::/b" gives two folders, and an empty list gives none.
std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t colon = list.find(':', start);
        if (colon == std::string::npos) colon = list.size();
        if (colon > start) parts.push_back(WithTrailingSeparator(list.substr(start, colon - start)));
        start = colon + 1;
    }
    return parts;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

CreateResult Failed(CreateStatus status, std::string detail) {
    CreateResult r;
    r.status = status;
    r.detail = std::move(detail);
    return r;
}

// Opens the library, looks up its factory and asks it for the ProgID. Each failing step ends in
// CannotLoad with its own detail.
CreateResult LoadLibraryComponent(const Registration& reg) {
    // Libraries stay loaded for the life of the process: objects they made may outlive any handle.
    void* handle = ::dlopen(reg.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return Failed(CreateStatus::CannotLoad, ::dlerror());
    auto factory = reinterpret_cast<VbkCreateComponentFn>(::dlsym(handle, VBK_COMPONENT_FACTORY_SYMBOL));
    if (factory == nullptr) return Failed(CreateStatus::CannotLoad, reg.path + " exports no component factory");
    // This export is optional. It is called before the factory, so the component can already know
    // its registration file while it is being made.
    if (auto tell = reinterpret_cast<VbkSetRegistrationFn>(::dlsym(handle, VBK_REGISTRATION_SYMBOL)))
        tell(reg.file.c_str());
    CreateResult result;
    try {
        result.object.reset(factory(reg.progId.c_str()));
    } catch (const std::exception& e) {
        return Failed(CreateStatus::CannotLoad, e.what());
    } catch (...) {
        return Failed(CreateStatus::CannotLoad, "the component factory failed");
    }
    // One library may be asked for a ProgID it does not know; a null object is read as that
    // answer.
    if (!result.object) return Failed(CreateStatus::CannotLoad, reg.path + " does not serve " + reg.progId);
    result.status = CreateStatus::Created;
    return result;
}

}  // namespace

// Reads the three keys of the Component section. ProgID and Path must not be empty, and Kind is
// matched exactly, so "Library" with a capital makes the file no registration, although ProgIDs
// themselves match ignoring case.
std::optional<Registration> ReadRegistration(const std::string& file) {
    std::string content;
    if (!ReadWholeFile(file, content)) return std::nullopt;
    Registration reg;
    reg.progId = ProfileLookup(content, "Component", "ProgID", "");
    const std::string kind = ProfileLookup(content, "Component", "Kind", "");
    std::string path = ProfileLookup(content, "Component", "Path", "");
    if (reg.progId.empty() || path.empty()) return std::nullopt;
    if (kind == "library")
        reg.kind = ComponentKind::Library;
    else if (kind == "server")
        reg.kind = ComponentKind::Server;
    else
        return std::nullopt;
    // The emptiness check above makes front() valid. For "/etc/verbatik/components/x.component",
    // the path "libx.so" becomes "/etc/verbatik/components/libx.so".
    if (path.front() != '/') path = file.substr(0, file.rfind('/') + 1) + path;
    reg.path = path;
    reg.file = file;
    return reg;
}

const ComponentRegistry& ComponentRegistry::instance() {
    static const ComponentRegistry registry;
    return registry;
}

// find joins folder and file name by plain concatenation, so every folder needs its trailing
// separator here.
ComponentRegistry::ComponentRegistry(std::vector<std::string> folders) {
    for (std::string& folder : folders) folder = WithTrailingSeparator(folder);
    folders_ = std::move(folders);
}

// Folders given to the constructor win even over the environment variable, and an empty list there
// means that nothing is searched. Likewise, a variable that is set but empty yields no folders
// instead of the defaults.
std::vector<std::string> ComponentRegistry::searchFolders() const {
    if (folders_) return *folders_;
    if (const char* list = std::getenv("VBK_COMPONENT_REGISTRY")) return SplitList(list);
    std::vector<std::string> folders;
    const std::string exe = ExecutableFolder();
    if (!exe.empty()) folders.push_back(exe + "../lib/verbatik/components/");
    const std::string data = UserDataFolder();
    if (!data.empty()) folders.push_back(data + "verbatik/components/");
    folders.push_back("/etc/verbatik/components/");
    return folders;
}

std::optional<Registration> ComponentRegistry::find(const std::string& progId) const {
    for (const std::string& folder : searchFolders()) {
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) continue;
        std::vector<std::string> files;
        while (const dirent* entry = ::readdir(dir))
            if (EndsWith(entry->d_name, ".component")) files.push_back(folder + entry->d_name);
        ::closedir(dir);
        std::sort(files.begin(), files.end());  // the same answer whatever order the folder lists
        for (const std::string& file : files)
            if (auto reg = ReadRegistration(file); reg && SameProgId(reg->progId, progId)) return reg;
    }
    return std::nullopt;
}

CreateResult ComponentRegistry::create(const std::string& progId, CallSink* sink) const {
    // A matching factory settles the outcome: when it throws or returns null, the answer is
    // CannotLoad and the registration files are not consulted.
    for (const auto& [id, factory] : factories_) {
        if (!SameProgId(id, progId)) continue;
        try {
            CreateResult r;
            r.object = factory();
            r.status = r.object ? CreateStatus::Created : CreateStatus::CannotLoad;
            return r;
        } catch (...) {
            return Failed(CreateStatus::CannotLoad, "the component factory failed");
        }
    }
    std::optional<Registration> reg;
    try {
        reg = find(progId);
    } catch (...) {
        return Failed(CreateStatus::CannotLoad, "the registry cannot be read");
    }
    if (!reg) return Failed(CreateStatus::NotRegistered, progId + " is not registered");
    if (reg->kind == ComponentKind::Library) return LoadLibraryComponent(*reg);
    // An installed launcher replaces the built-in launch entirely; without one, servers start
    // through LaunchLocalServer.
    if (!serverLauncher_) return LaunchLocalServer(*reg, sink);
    try {
        CreateResult r;
        r.object = serverLauncher_(*reg, sink);
        r.status = r.object ? CreateStatus::Created : CreateStatus::CannotLoad;
        return r;
    } catch (const std::exception& e) {
        return Failed(CreateStatus::CannotLoad, e.what());
    }
}

// Removing the old entry first keeps one factory per ProgID, ignoring case, so the latest
// registration counts.
void ComponentRegistry::registerFactory(const std::string& progId, ComponentFactory factory) {
    unregisterFactory(progId);
    factories_.emplace_back(progId, std::move(factory));
}

void ComponentRegistry::unregisterFactory(const std::string& progId) {
    std::erase_if(factories_, [&](const auto& entry) { return SameProgId(entry.first, progId); });
}

void ComponentRegistry::setServerLauncher(ServerLauncher launcher) {
    serverLauncher_ = std::move(launcher);
}

}  // namespace vbk
