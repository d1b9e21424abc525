/*
 * Turns desktop entries and mimeapps.list files from the XDG folders into a ranked list of
 * applications for a file type, and a chosen application into the arguments that open a target.
 * InstalledApplications scans the entries, ApplicationsFor ranks them by the user's lists and then
 * by declared types, and LaunchCommand expands Exec and puts a terminal in front where one is
 * needed. Only the running program's own path is cached, so each call sees the folders as they are
 * then. Commands are built as argument lists, not shell text, and nothing is started here.
 */
#include "jobs/DesktopEntries.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <unistd.h>

namespace vbk {
namespace {

namespace fs = std::filesystem;

// group -> key -> value of a desktop-entry style file (also mimeapps.list).
using KeyFile = std::map<std::string, std::map<std::string, std::string>>;

// A file that cannot be opened yields no lines and so an empty map. Keys before the first header
// land in the group named "", and a group that appears twice is merged.
KeyFile ReadKeyFile(const fs::path& path) {
    KeyFile groups;
    std::ifstream in(path);
    std::string line, group;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // For "[Desktop Entry]" the bracket is at 14, so 13 characters are taken from position
            // 1.
            group = line.substr(1, line.find(']') - 1);
            continue;
        }
        // Only the first equals sign separates, so "Exec=env A=1 prog" keeps "env A=1 prog" as its
        // value.
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        auto trim = [](std::string s) {
            s.erase(0, s.find_first_not_of(" \t"));
            s.erase(s.find_last_not_of(" \t") + 1);
            return s;
        };
        // emplace keeps the first value when a key is repeated within a group.
        groups[group].emplace(trim(line.substr(0, equals)), trim(line.substr(equals + 1)));
    }
    return groups;
}

// Empty pieces are dropped, so "a;;b;" gives a and b, and the closing semicolon usual in these
// lists adds no entry.
std::vector<std::string> SplitList(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// A variable that is set but empty counts as unset.
std::string Env(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

std::string Home() {
    return Env("HOME", "");
}

// The order is the precedence: InstalledApplications lets an earlier folder shadow a later one.
std::vector<fs::path> DataFolders() {
    std::vector<fs::path> folders{Env("XDG_DATA_HOME", Home() + "/.local/share")};
    for (const auto& dir : SplitList(Env("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ':'))
        folders.emplace_back(dir);
    return folders;
}

// Ordered by precedence, configuration folders before data folders and the user's before the
// system's; ApplicationsFor takes applications in this order.
std::vector<fs::path> MimeAppsLists() {
    std::vector<fs::path> lists{fs::path(Env("XDG_CONFIG_HOME", Home() + "/.config")) / "mimeapps.list"};
    for (const auto& dir : SplitList(Env("XDG_CONFIG_DIRS", "/etc/xdg"), ':'))
        lists.push_back(fs::path(dir) / "mimeapps.list");
    for (const auto& dir : DataFolders()) lists.push_back(dir / "applications" / "mimeapps.list");
    return lists;
}

// Gives nothing for an entry that is not an application, has no Exec, or is marked Hidden or
// NoDisplay.
std::optional<DesktopApplication> ReadApplication(const fs::path& file, std::string id) {
    const auto groups = ReadKeyFile(file);
    const auto group = groups.find("Desktop Entry");
    if (group == groups.end()) return std::nullopt;
    const auto& keys = group->second;
    auto value = [&](const char* key) {
        const auto it = keys.find(key);
        return it == keys.end() ? std::string() : it->second;
    };
    if (value("Type") != "Application" || value("Exec").empty() || value("Hidden") == "true" ||
        value("NoDisplay") == "true")
        return std::nullopt;
    DesktopApplication app{std::move(id),
                           value("Name"),
                           value("Exec"),
                           file.string(),
                           SplitList(value("MimeType"), ';'),
                           value("Terminal") == "true"};
    // The id stands in for a missing name, so that %c in Exec still expands to something.
    if (app.name.empty()) app.name = app.id;
    return app;
}

// Unquotes an Exec value into arguments (double quotes, backslash escapes inside them).
std::vector<std::string> SplitExec(const std::string& exec) {
    std::vector<std::string> args;
    std::string current;
    // any records that quotes were opened, so that "" still yields an empty argument. For example,
    // prog "" "a b"c splits into prog, an empty argument and a bc.
    bool inQuotes = false, any = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (inQuotes) {
            if (c == '"')
                inQuotes = false;
            else if (c == '\\' && i + 1 < exec.size())
                current += exec[++i];
            else
                current += c;
        } else if (c == '"') {
            inQuotes = any = true;
        } else if (c == ' ' || c == '\t') {
            if (any || !current.empty()) args.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.empty()) args.push_back(current);
    return args;
}

// The program's path when it names an executable file, directly or on PATH.
std::optional<std::string> FindProgram(const std::string& program) {
    // The file type is tested as well because a folder can also pass the X_OK check.
    auto runnable = [](const fs::path& path) {
        std::error_code error;
        return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
    };
    if (program.empty()) return std::nullopt;
    // A name with a slash is taken as a path and never searched for on PATH.
    if (program.find('/') != std::string::npos)
        return runnable(program) ? std::optional<std::string>(program) : std::nullopt;
    for (const auto& dir : SplitList(Env("PATH", "/usr/local/bin:/usr/bin:/bin"), ':'))
        if (runnable(fs::path(dir) / program)) return (fs::path(dir) / program).string();
    return std::nullopt;
}

// The running program's file, links resolved; "" when it cannot be read.
const std::string& ThisProgram() {
    // Worked out on the first call and kept for the life of the process.
    static const std::string self = [] {
        std::error_code error;
        const fs::path path = fs::canonical("/proc/self/exe", error);
        return error ? std::string() : path.string();
    }();
    return self;
}

}  // namespace

// Only the first word of Exec is compared, after links are resolved on both sides, so an entry
// that names a link to this program is recognised. When either path cannot be resolved, the id
// alone decides.
bool StartsThisProgram(const DesktopApplication& app) {
    if (app.id == kOwnDesktopEntry) return true;
    const auto words = SplitExec(app.exec);
    if (words.empty() || ThisProgram().empty()) return false;
    const auto program = FindProgram(words.front());
    if (!program) return false;
    std::error_code error;
    const fs::path resolved = fs::canonical(*program, error);
    return !error && resolved == ThisProgram();
}

std::vector<DesktopApplication> InstalledApplications() {
    std::vector<DesktopApplication> apps;
    std::set<std::string> seen;
    for (const auto& data : DataFolders()) {
        const fs::path root = data / "applications";
        std::error_code error;
        std::vector<fs::path> files;
        // A missing folder sets error and skips the loop; an error midway ends the scan but keeps
        // the files found so far.
        for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
            if (it->path().extension() == ".desktop") files.push_back(it->path());
        // Directory order is unspecified, so sorting keeps the result the same from call to call.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            // The id is the path below the folder with dashes for slashes:
            // applications/kde/viewer.desktop becomes kde-viewer.desktop.
            std::string id = file.lexically_relative(root).string();
            std::replace(id.begin(), id.end(), '/', '-');
            // The id is claimed before the entry is read, so a user's copy marked Hidden also
            // masks the system's entry of that id.
            if (!seen.insert(id).second) continue;
            if (auto app = ReadApplication(file, id)) apps.push_back(std::move(*app));
        }
    }
    return apps;
}

std::vector<DesktopApplication> ApplicationsFor(const std::vector<std::string>& mimeTypes) {
    const auto installed = InstalledApplications();
    std::vector<DesktopApplication> result;
    std::set<std::string> taken;
    // Skips ids that are already taken, not installed, or that would start this program. Since
    // each source goes through here, the first mention of an application fixes its rank.
    auto take = [&](const std::string& id) {
        if (taken.count(id)) return;
        const auto app = std::find_if(installed.begin(), installed.end(), [&](const auto& a) { return a.id == id; });
        if (app != installed.end() && !StartsThisProgram(*app)) {
            taken.insert(id);
            result.push_back(*app);
        }
    };
    // Read once up front, because the loops below go through the lists again for each group and
    // type.
    std::vector<KeyFile> lists;
    for (const auto& list : MimeAppsLists()) lists.push_back(ReadKeyFile(list));
    // The type loop encloses the list loop, so a system-wide default for the first type outranks
    // the user's own default for a parent type.
    for (const char* group : {"Default Applications", "Added Associations"})
        for (const auto& type : mimeTypes)
            for (const auto& list : lists) {
                const auto g = list.find(group);
                if (g == list.end()) continue;
                const auto entry = g->second.find(type);
                if (entry != g->second.end())
                    for (const auto& id : SplitList(entry->second, ';')) take(id);
            }
    for (const auto& type : mimeTypes)
        for (const auto& app : installed)
            if (std::find(app.mimeTypes.begin(), app.mimeTypes.end(), type) != app.mimeTypes.end()) take(app.id);
    return result;
}

std::optional<DesktopApplication> DefaultApplicationFor(const std::vector<std::string>& mimeTypes) {
    auto apps = ApplicationsFor(mimeTypes);
    if (apps.empty()) return std::nullopt;
    return apps.front();
}

// Field codes are expanded after Exec has been split, so a target with spaces stays one argument:
// viewer --title=%c %f with the name My Viewer and /tmp/a b.txt gives viewer, --title=My Viewer
// and /tmp/a b.txt.
std::vector<std::string> ApplicationCommand(const DesktopApplication& app, const std::string& target) {
    std::vector<std::string> command;
    bool targetPlaced = false;
    for (const auto& arg : SplitExec(app.exec)) {
        if (arg == "%f" || arg == "%F" || arg == "%u" || arg == "%U") {
            command.push_back(target);
            targetPlaced = true;
            continue;
        }
        // Dropped whole, since DesktopApplication holds no icon to pass.
        if (arg == "%i") continue;
        std::string expanded;
        for (std::size_t i = 0; i < arg.size(); ++i) {
            // A percent sign at the very end has no code after it and is kept as it is.
            if (arg[i] != '%' || i + 1 == arg.size()) {
                expanded += arg[i];
                continue;
            }
            // Codes not listed below add nothing to the argument.
            const char code = arg[++i];
            if (code == '%')
                expanded += '%';
            else if (code == 'c')
                expanded += app.name;
            else if (code == 'k')
                expanded += app.file;
            else if (code == 'f' || code == 'u') {
                expanded += target;
                targetPlaced = true;
            }
        }
        command.push_back(expanded);
    }
    // An empty command must stay empty; with the target appended, the target itself would become
    // the program to run.
    if (!targetPlaced && !command.empty()) command.push_back(target);
    return command;
}

std::vector<std::string> TerminalEmulator() {
    // Debian's choice of terminal takes "-e" and the command's own arguments.
    if (auto program = FindProgram("x-terminal-emulator")) return {*program, "-e"};
    // This program takes the command directly as its arguments, so no "-e" follows.
    if (auto program = FindProgram("xdg-terminal-exec")) return {*program};
    // The variable may carry options: "xterm -bw 2" becomes the full path of xterm, then -bw, 2
    // and -e.
    std::vector<std::string> words = SplitList(Env("TERMINAL", ""), ' ');
    if (words.empty()) return {};
    auto program = FindProgram(words.front());
    if (!program) return {};
    words.front() = *program;
    words.push_back("-e");
    return words;
}

// The terminal's words go in front: /usr/bin/xterm -e and vim /tmp/a become /usr/bin/xterm -e vim
// /tmp/a. An empty result means there is nothing to run, so callers must check for it.
std::vector<std::string> LaunchCommand(const DesktopApplication& app, const std::string& target,
                                       const std::vector<std::string>& terminal) {
    std::vector<std::string> command = ApplicationCommand(app, target);
    if (!app.terminal || command.empty()) return command;
    if (terminal.empty()) return {};
    command.insert(command.begin(), terminal.begin(), terminal.end());
    return command;
}

}  // namespace vbk
