// What a registration names and what creating a component answers: shared by
// the registry and the local-server launcher, so neither needs the other's header.
#pragma once

#include "core/Automation.h"

#include <memory>
#include <string>

namespace vbk {

enum class ComponentKind { Library, Server };

struct Registration {
    std::string progId;
    ComponentKind kind = ComponentKind::Library;
    std::string path;  // absolute
    std::string file;  // the registration file it was read from; "" for one made in code
};

// Why a component could not be created.
enum class CreateStatus { Created, NotRegistered, CannotLoad };

struct CreateResult {
    CreateStatus status = CreateStatus::NotRegistered;
    std::unique_ptr<Dispatch> object;
    std::string detail;  // for logs and tests; never shown as is
};

}  // namespace vbk
