// TEMPORARY: the conversion run is built here.
#include "jobs/Main.h"

#include "jobs/Errors.h"

namespace vbk {

void Main::ConvertPDFToText(const std::optional<std::string>&) {}
void Main::ConvertSelectedDocument() {}
std::string Main::GetFilenameFromFileSpec(const std::string& path) {
    return path;
}
void Main::ShowPasswordSettings() {
    Trap(view_, "Main - ShowPasswordSettings()", [&] { view_.showPasswordSettings(options_); });
}

}  // namespace vbk
