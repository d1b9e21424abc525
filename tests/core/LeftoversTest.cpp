// The hidden files of a run that is gone: its temporaries go, its moved-aside
// texts come back; a living process's files and other hidden files stay.
#include "core/Leftovers.h"
#include "tests/support/TestFiles.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>

namespace vbk::test {
namespace {

// A process id that was in use and no longer is.
pid_t GonePid() {
    // The child ends at once and the parent waits for it. Without that wait it would stay as a
    // zombie, and its id would still count as in use.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Builds the hidden name the sweep looks for, for example ".a.txt.1234-7.part" for "a.txt" and
// process 1234. The 7 is a fixed running number.
std::string Hidden(const std::string& name, pid_t pid, const char* kind) {
    return "." + name + "." + std::to_string(pid) + "-7." + kind;
}

TEST(Leftovers, AGoneRunsTemporariesGoAndItsOlderTextsComeBack) {
    TempDir dir;
    // The test's own process id serves as the living one, so its files must survive the sweep.
    const pid_t gone = GonePid(), living = ::getpid();
    // Both a.txt and its older text exist here, and the older text has to replace the newer one.
    WriteFile(dir / "a.txt", "a text the gone run never took");
    WriteFile(dir / Hidden("a.txt", gone, "older"), "older a");
    WriteFile(dir / Hidden("b.v2.txt", gone, "older"), "older b");  // its new text was never written
    WriteFile(dir / Hidden("c.txt", gone, "part"), "half a text");
    WriteFile(dir / Hidden("d.txt", living, "older"), "older d, still in use");
    WriteFile(dir / Hidden("e.txt", living, "part"), "a text being written");
    // The middle part looks like the pattern but holds no process id, so the file must be left
    // alone.
    WriteFile(dir / ".f.txt.notapid-1.part", "somebody else's");
    WriteFile(dir / ".settings", "hidden, not ours");

    const SweepTally tally = SweepLeftovers(dir.path());

    // The one removed file is the gone run's half-written c.txt; the two restored ones are a.txt
    // and b.v2.txt.
    EXPECT_EQ(tally.removed, 1);
    EXPECT_EQ(tally.restored, 2);
    EXPECT_EQ(ReadFile(dir / "a.txt"), "older a");
    EXPECT_EQ(ReadFile(dir / "b.v2.txt"), "older b");
    // Comparing the whole folder also shows that restored files lost their hidden names and that
    // no c.txt was made from the partial text.
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"a.txt", "b.v2.txt", Hidden("d.txt", living, "older"),
                                           Hidden("e.txt", living, "part"), ".f.txt.notapid-1.part", ".settings"}));
}

TEST(Leftovers, TheNamesMadeAreTheNamesSwept) {
    TempDir dir;
    const std::string older = LeftoverName(dir / "report (2).txt", "older", 3);
    EXPECT_EQ(older, dir / (".report (2).txt." + std::to_string(::getpid()) + "-3.older"));
    // The last argument caps the name's length: 100 letters are cut to 64, while the process id,
    // number and kind are added in full, so the sweep can still read them.
    const std::string part = LeftoverName(dir / std::string(100, 'n'), "part", 4, 64);
    EXPECT_EQ(part, dir / ("." + std::string(64, 'n') + "." + std::to_string(::getpid()) + "-4.part"));
}

TEST(Leftovers, EachFolderIsSweptOnceASweep) {
    TempDir dir;
    const pid_t gone = GonePid();
    LeftoverSweep sweep;
    sweep.meet(dir / "x.txt");
    // This file is made after the folder's first meeting, so it shows whether the same sweep looks
    // a second time. It must not, and the file stays.
    WriteFile(dir / Hidden("y.txt", gone, "part"), "left after the sweep");
    sweep.meet(dir / "y.txt");
    EXPECT_TRUE(FileExists(dir / Hidden("y.txt", gone, "part")));
    // What has been visited is remembered by each LeftoverSweep object, so a new one sweeps the
    // folder again and removes the file.
    LeftoverSweep next;
    next.meet(dir / "y.txt");
    EXPECT_FALSE(FileExists(dir / Hidden("y.txt", gone, "part")));
}

}  // namespace
}  // namespace vbk::test
