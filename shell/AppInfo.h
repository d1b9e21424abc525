// Application information, fixed when the program is built.
#pragma once

namespace vbk::shell {

struct AppInfo {
    const char* title;
    const char* companyName;
    int major;
    int minor;
    int revision;
    int build;
};

constexpr AppInfo kAppInfo{"Verbatik", "Kestrelmoor Software", 1, 2, 0, 11};

}  // namespace vbk::shell
