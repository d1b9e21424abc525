// The installed desktop applications (freedesktop.org desktop entries) and
// the user's default application for a file type, read from the XDG folders.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vbk {

struct DesktopApplication {
    std::string id;    // "org.example.Viewer.desktop"
    std::string name;  // Name=
    std::string exec;  // Exec=
    std::string file;  // the desktop entry's full path
    std::vector<std::string> mimeTypes;
    bool terminal = false;  // Terminal=true: a program for a terminal window
};

// Visible applications of every applications folder, the user's first;
// an id met again in a later folder is shadowed.
std::vector<DesktopApplication> InstalledApplications();

// The desktop entry the package installs for this program (it offers it for PDF files).
constexpr const char* kOwnDesktopEntry = "verbatik.desktop";

// Whether app would start this program: our own entry, or an Exec whose
// program is the one running (a second window would write the same settings
// and job lists as this one).
bool StartsThisProgram(const DesktopApplication& app);

// Applications that handle any of the types (the type first, then its parents):
// the user's defaults first, then the added associations, then those that
// declare a type, each once; never one that starts this program.
std::vector<DesktopApplication> ApplicationsFor(const std::vector<std::string>& mimeTypes);

// The first of ApplicationsFor, when there is one.
std::optional<DesktopApplication> DefaultApplicationFor(const std::vector<std::string>& mimeTypes);

// The command line that opens target with the application: field codes
// replaced, quoting undone; target is appended when Exec names no field for it.
std::vector<std::string> ApplicationCommand(const DesktopApplication& app, const std::string& target);

// The words that run a command inside the user's terminal emulator:
// x-terminal-emulator, the desktop's xdg-terminal-exec, or $TERMINAL, the
// first found on PATH; empty when there is none.
std::vector<std::string> TerminalEmulator();

// ApplicationCommand, inside terminal for an application that needs one;
// empty when it needs one and terminal is empty, so it is passed over.
std::vector<std::string> LaunchCommand(const DesktopApplication& app, const std::string& target,
                                       const std::vector<std::string>& terminal);

}  // namespace vbk
