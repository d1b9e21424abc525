/*
 * Checks the helpers that look at folders, files and entry names, and those that find desktop
 * applications and build the command to start them. The tests work on real files in a temporary
 * folder. The desktop entry tests share a fixture that points the XDG variables into that folder,
 * so the applications installed on the machine play no part. Several of them add entries, a
 * mimeapps.list or programs on the path and then ask again, so the lookups have to read the files
 * and the environment anew on each call and may not keep an earlier answer.
 */
#include "core/Automation.h"
#include "jobs/DesktopEntries.h"
#include "jobs/Errors.h"
#include "jobs/FileServices.h"
#include "jobs/JobDocuments.h"
#include "tests/support/TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <system_error>

#include <sys/stat.h>

namespace vbk::test {
namespace {

using ::testing::ElementsAre;
namespace fs = std::filesystem;

TEST(CreateFolderPath, MakesEveryMissingFolderOfADeepPath) {
    TempDir dir;
    fs::create_directories(dir / "A");
    EXPECT_TRUE(CreateFolderPath(dir / "A/B/C/D/"));
    EXPECT_TRUE(fs::is_directory(dir / "A/B/C/D"));
    // A folder that exists already counts as success, and the trailing separator makes no
    // difference.
    EXPECT_TRUE(CreateFolderPath(dir / "A/B/C/D"));
    EXPECT_TRUE(CreateFolderPath(dir / "E/F"));
    EXPECT_TRUE(fs::is_directory(dir / "E/F"));
}

TEST(CreateFolderPath, FailsWhereAFileStandsInTheWay) {
    TempDir dir;
    WriteFile(dir / "file");
    EXPECT_FALSE(CreateFolderPath(dir / "file/sub/"));
    EXPECT_FALSE(fs::exists(dir / "file/sub"));
}

TEST(FolderExists, WithOrWithoutSeparatorAndNeverForAFile) {
    TempDir dir;
    WriteFile(dir / "sub/file.pdf");
    EXPECT_TRUE(FolderExists(dir / "sub"));
    EXPECT_TRUE(FolderExists(dir / "sub/"));
    EXPECT_FALSE(FolderExists(dir / "sub/file.pdf"));
    // A trailing separator must not turn a file into a folder, nor may it make the check fail for
    // a real one, as with "sub/" above.
    EXPECT_FALSE(FolderExists(dir / "sub/file.pdf/"));
    EXPECT_FALSE(FolderExists(dir / "missing"));
    EXPECT_FALSE(FolderExists(dir / "missing/"));
}

TEST(PBFileExists, PlainVisibleFilesOnly) {
    TempDir dir;
    WriteFile(dir / "plain.txt");
    WriteFile(dir / ".hidden.txt");
    WriteFile(dir / "readonly.txt");
    ::chmod((dir / "readonly.txt").c_str(), 0444);
    fs::create_directories(dir / "folder");
    fs::create_directories(dir / ".dotfolder");
    // A trailing separator is ignored here, so "plain.txt/" still names the file. A name with a
    // leading dot counts as hidden and is reported as missing, while a read-only file is reported
    // as present.
    const struct {
        std::string path;
        bool exists;
    } cases[] = {{dir / "plain.txt", true},     {dir / "plain.txt/", true},
                 {dir / "readonly.txt", true},  {dir / ".hidden.txt", false},
                 {dir / ".hidden.txt/", false}, {dir / "folder", false},
                 {dir / "folder/", false},      {dir / ".dotfolder", false},
                 {dir / "missing.txt", false},  {"", false}};
    for (const auto& c : cases) EXPECT_EQ(PBFileExists(c.path), c.exists) << c.path;
}

TEST(SplitFields, EverySeparatorStartsAField) {
    using Fields = std::vector<std::string>;
    // Empty text gives one empty field and not an empty list, so a caller can rely on a first
    // field.
    EXPECT_EQ(SplitFields("", '\0'), Fields{""});
    // The length is spelled out because the text holds NUL bytes, and without it the string would
    // end after "/d". It is 2 + 1 + 5 + 1 + 5 = 14 characters.
    EXPECT_EQ(SplitFields(std::string("/d\0a.pdf\0b.pdf", 14), '\0'), (Fields{"/d", "a.pdf", "b.pdf"}));
    // The text is \\srv\share: each of the two leading separators ends an empty field, which makes
    // four fields in all.
    EXPECT_EQ(SplitFields("\\\\srv\\share", '\\'), (Fields{"", "", "srv", "share"}));
    EXPECT_EQ(SplitFields("a,", ','), (Fields{"a", ""}));
}

TEST(GetRootFromPath, SlashForAbsolutePathsOnly) {
    EXPECT_EQ(GetRootFromPath("/home/user/x"), "/");
    EXPECT_EQ(GetRootFromPath("/"), "/");
    EXPECT_EQ(GetRootFromPath("relative/x"), "");
    // A drive letter has no meaning here, so such a path counts as relative.
    EXPECT_EQ(GetRootFromPath("C:\\Data"), "");
    EXPECT_EQ(GetRootFromPath(""), "");
}

TEST(UserFolders, EndInTheSeparatorAndTheSettingsOneExists) {
    const std::string settings = GetUsersApplicationDataFolderPath();
    ASSERT_FALSE(settings.empty());
    EXPECT_EQ(settings.back(), '/');
    EXPECT_TRUE(FolderExists(settings));
    EXPECT_EQ(GetMyDocumentsFolderPath().back(), '/');
}

TEST(ProductWebAddress, IsAWebAddress) {
    EXPECT_THAT(ProductWebAddress(), ::testing::StartsWith("http"));
}

TEST(EntryKey, WebAddressesIgnoreCaseAndPathsDoNot) {
    // An address counts as a web document only with both slashes after the scheme, in any case.
    // Its key is in capitals, so two spellings of one address compare equal. "http:/x" has one
    // slash, is treated as a path and keeps its spelling, as paths differ by case.
    const struct {
        const char* entry;
        bool web;
        const char* key;
    } cases[] = {{"http://Example.com/A.pdf", true, "HTTP://EXAMPLE.COM/A.PDF"},
                 {"HTTP://x", true, "HTTP://X"},
                 {"hTtP://", true, "HTTP://"},
                 {"http:/x", false, "http:/x"},
                 {"https://Example.com/A.pdf", true, "HTTPS://EXAMPLE.COM/A.PDF"},
                 {"hTTpS://x", true, "HTTPS://X"},
                 {"https:/x", false, "https:/x"},
                 {"/Docs/A.pdf", false, "/Docs/A.pdf"}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsWebDocument(c.entry), c.web) << c.entry;
        EXPECT_EQ(EntryKey(c.entry), c.key) << c.entry;
    }
}

class DesktopEntriesTest : public ::testing::Test {
protected:
    // The user's folders (data, config) and the system's (system, xdg) are set apart, so that the
    // tests can tell which of them wins. The hidden entry declares application/pdf as well and
    // would show up in the lists below if NoDisplay were ignored.
    void SetUp() override {
        env.set("XDG_DATA_HOME", dir / "data");
        env.set("XDG_DATA_DIRS", dir / "system");
        env.set("XDG_CONFIG_HOME", dir / "config");
        env.set("XDG_CONFIG_DIRS", dir / "xdg");
        app("system/applications/reader.desktop", "Reader", "reader %U", "application/pdf;text/plain;");
        app("system/applications/viewer.desktop", "Viewer", "viewer --open %f", "application/pdf;");
        app("system/applications/tools/hex.desktop", "Hex", "hex", "application/octet-stream;");
        WriteFile(dir / "system/applications/secret.desktop",
                  "[Desktop Entry]\nType=Application\nName=Secret\nExec=secret\nNoDisplay=true\n"
                  "MimeType=application/pdf;\n");
        // The user's own entry shadows the system's.
        app("data/applications/viewer.desktop", "My Viewer", "myviewer %f", "application/pdf;");
    }
    // Writes the smallest entry the tests need. The file's place below an applications folder
    // matters, since the entry's id is derived from it.
    void app(const std::string& file, const std::string& name, const std::string& exec, const std::string& types) {
        WriteFile(dir / file,
                  "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\nMimeType=" + types + "\n");
    }
    static std::vector<std::string> names(const std::vector<DesktopApplication>& apps) {
        std::vector<std::string> out;
        for (const auto& a : apps) out.push_back(a.name);
        return out;
    }
    TempDir dir;
    ScopedEnv env;
};

TEST_F(DesktopEntriesTest, VisibleApplicationsWithTheUsersFirst) {
    // The user's viewer.desktop replaces the system file of the same id, so "My Viewer" appears
    // and "Viewer" does not.
    EXPECT_THAT(names(InstalledApplications()), ElementsAre("My Viewer", "Reader", "Hex"));
    // The id is the path below the applications folder with each slash turned into a dash:
    // tools/hex.desktop becomes tools-hex.desktop.
    EXPECT_EQ(InstalledApplications()[2].id, "tools-hex.desktop");
}

TEST_F(DesktopEntriesTest, DefaultsComeFirstThenDeclaringApplications) {
    EXPECT_THAT(names(ApplicationsFor({"application/pdf"})), ElementsAre("My Viewer", "Reader"));
    // Without this file the user's viewer came first. The default now moves Reader ahead of it,
    // and the viewer stays in the list behind it.
    WriteFile(dir / "config/mimeapps.list", "[Default Applications]\napplication/pdf=reader.desktop;\n");
    EXPECT_THAT(names(ApplicationsFor({"application/pdf"})), ElementsAre("Reader", "My Viewer"));
    EXPECT_EQ(DefaultApplicationFor({"application/pdf"})->name, "Reader");
    // The types are tried in the order given. Nothing declares text/x-csrc, so the answer comes
    // from text/plain, which Reader declares.
    EXPECT_EQ(DefaultApplicationFor({"text/x-csrc", "text/plain"})->name, "Reader");
    EXPECT_FALSE(DefaultApplicationFor({"application/x-unknown"}).has_value());
}

// Viewing never starts a second Verbatik: not our own entry, even as the
// default, nor any other entry whose program is the one running.
TEST_F(DesktopEntriesTest, NoEntryThatStartsThisProgram) {
    // The running program is the test binary itself, so entries that start it stand for entries
    // that would start the application.
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    MakeFolders(dir / "bin");
    // A link under another name on the path: "converter" is recognised only if the command is
    // looked up in PATH and the link is resolved.
    std::filesystem::create_symlink(self, dir / "bin/converter");
    env.set("PATH", dir / "bin");
    // The bin folder holds no program called verbatik, so this entry has to be recognised by
    // something other than the file it would run.
    app("data/applications/verbatik.desktop", "Verbatik", "verbatik %F", "application/pdf;");
    app("data/applications/copy.desktop", "Copy", "\"" + self + "\" %F", "application/pdf;");
    app("data/applications/linked.desktop", "Linked", "converter %F", "application/pdf;");
    WriteFile(dir / "config/mimeapps.list",
              "[Default Applications]\napplication/pdf=verbatik.desktop;copy.desktop;\n"
              "[Added Associations]\napplication/pdf=linked.desktop;\n");
    EXPECT_THAT(names(ApplicationsFor({"application/pdf"})), ElementsAre("My Viewer", "Reader"));
    EXPECT_EQ(DefaultApplicationFor({"application/pdf"})->name, "My Viewer");
    // The full list still contains these entries. Only the lookup by type leaves them out, and
    // StartsThisProgram is what tells them apart.
    const auto installed = InstalledApplications();
    std::vector<std::string> ours;
    for (const auto& a : installed)
        if (StartsThisProgram(a)) ours.push_back(a.name);
    EXPECT_THAT(ours, ElementsAre("Copy", "Linked", "Verbatik"));

    // With no other handler there is none, and the chooser is offered instead.
    for (const char* other : {"data/applications/viewer.desktop", "system/applications/viewer.desktop",
                              "system/applications/reader.desktop"})
        std::filesystem::remove(dir / other);
    // Both viewer entries had to be removed, because without the user's file the system's entry of
    // the same id would show through again.
    EXPECT_TRUE(ApplicationsFor({"application/pdf"}).empty());
    EXPECT_FALSE(DefaultApplicationFor({"application/pdf"}).has_value());
}

// A program for a terminal runs inside the terminal emulator, or is passed over without one.
TEST_F(DesktopEntriesTest, TerminalProgramsRunInTheTerminalEmulator) {
    WriteFile(dir / "data/applications/vim.desktop",
              "[Desktop Entry]\nType=Application\nName=Vim\nExec=vim %F\nTerminal=true\nMimeType=text/plain;\n");
    const auto apps = ApplicationsFor({"text/plain"});
    ASSERT_THAT(names(apps), ElementsAre("Vim", "Reader"));
    EXPECT_TRUE(apps[0].terminal);
    EXPECT_FALSE(apps[1].terminal);
    const std::vector<std::string> terminal{"/usr/bin/x-terminal-emulator", "-e"};
    // The terminal's words go in front of the program's, and the path with a space stays one
    // argument.
    EXPECT_THAT(LaunchCommand(apps[0], "/d/a b.txt", terminal),
                ElementsAre("/usr/bin/x-terminal-emulator", "-e", "vim", "/d/a b.txt"));
    // An empty command tells the caller that the program cannot be started, here because it needs
    // a terminal and none is given.
    EXPECT_TRUE(LaunchCommand(apps[0], "/d/a b.txt", {}).empty());
    EXPECT_THAT(LaunchCommand(apps[1], "/d/a b.txt", terminal), ElementsAre("reader", "/d/a b.txt"));
    EXPECT_THAT(LaunchCommand(apps[1], "/d/a b.txt", {}), ElementsAre("reader", "/d/a b.txt"));
}

TEST_F(DesktopEntriesTest, TheTerminalEmulatorIsFoundOnThePath) {
    // The execute bits matter, as a file that cannot be run is not taken for a terminal, which the
    // last check of this test shows.
    auto program = [&](const std::string& name) {
        const std::string path = dir / ("bin/" + name);
        WriteFile(path, "#!/bin/sh\n");
        ::chmod(path.c_str(), 0755);
        return path;
    };
    env.set("PATH", dir / "bin");
    env.set("TERMINAL", "");
    EXPECT_TRUE(TerminalEmulator().empty());
    env.set("TERMINAL", "foot --title x");
    EXPECT_TRUE(TerminalEmulator().empty());  // named, but not there
    const std::string foot = program("foot");
    // The words of TERMINAL are split, the first is replaced by the full path found, and "-e" is
    // added at the end.
    EXPECT_THAT(TerminalEmulator(), ElementsAre(foot, "--title", "x", "-e"));
    // Each program added from here on wins over those before it: xdg-terminal-exec over TERMINAL,
    // and x-terminal-emulator over both. The first takes the command directly and gets no "-e".
    const std::string xdg = program("xdg-terminal-exec");
    EXPECT_THAT(TerminalEmulator(), ElementsAre(xdg));
    const std::string debian = program("x-terminal-emulator");
    EXPECT_THAT(TerminalEmulator(), ElementsAre(debian, "-e"));
    WriteFile(dir / "bin/not-runnable", "");
    env.set("PATH", dir / "none");
    // A full path in TERMINAL does not depend on PATH, so it is the missing execute permission
    // that rules this file out.
    env.set("TERMINAL", dir / "bin/not-runnable");
    EXPECT_TRUE(TerminalEmulator().empty());
}

TEST(ApplicationCommand, FieldCodesAndQuoting) {
    DesktopApplication app{"v.desktop", "Viewer", "", "/apps/v.desktop", {}, false};
    // A code for the document is replaced by the path. Where there is none, the path goes to the
    // end, as in "viewer" and in the %i row. In that row %i vanishes, %c gives the entry's name
    // inside its word, and %k gives the entry's own file. Quotes keep blanks together, and %%
    // gives a single percent sign.
    const struct {
        const char* exec;
        std::vector<std::string> command;
    } cases[] = {
        {"viewer %f", {"viewer", "/d/a b.pdf"}},
        {"viewer --new %U --x", {"viewer", "--new", "/d/a b.pdf", "--x"}},
        {"viewer", {"viewer", "/d/a b.pdf"}},
        {"viewer %i --name=%c %k", {"viewer", "--name=Viewer", "/apps/v.desktop", "/d/a b.pdf"}},
        {"\"/opt/my app/run\" \"quoted \\\"arg\\\"\" 100%% %F",
         {"/opt/my app/run", "quoted \"arg\"", "100%", "/d/a b.pdf"}},
    };
    for (const auto& c : cases) {
        app.exec = c.exec;
        EXPECT_EQ(ApplicationCommand(app, "/d/a b.pdf"), c.command) << c.exec;
    }
}

}  // namespace
}  // namespace vbk::test
