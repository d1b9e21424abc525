/*
 * Scans small folder trees made for each test and compares the PDF paths that ScanFolder hands to
 * its callback, in their order. The hooks let a test count entries, cancel the scan or collect the
 * folders that could not be read. Together the tests fix which names count as documents, the byte
 * order of the results, and which folders are entered, including links that loop or lead into
 * kernel file systems.
 */
#include "core/FolderScan.h"
#include "tests/support/TestFiles.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <cerrno>
#include <filesystem>

using namespace vbk;
using vbk::test::MakeFolders;
using vbk::test::TempDir;
using vbk::test::WriteFile;

namespace {

// Collects the paths in the order the callback gets them, so the tests can compare order as well
// as content.
std::vector<std::string> Scan(const std::string& folder, std::int32_t include, FolderScanHooks hooks = {}) {
    std::vector<std::string> found;
    ScanFolder(
        folder, include, [&](const std::string& p) { found.push_back(p); }, hooks);
    return found;
}

class FolderScanTest : public ::testing::Test {
protected:
    // Beside the real matches in mixed case stand near misses: "d.pdfx", "pdf" without a dot, the
    // hidden ".notes.pdf" and a PDF inside the hidden folder ".cache".
    void SetUp() override {
        for (const char* f : {"a.pdf", "B.PDF", "c.PdF", "d.pdfx", "pdf", ".notes.pdf", "e.txt", "sub/f.pdf",
                              "sub/deeper/g.pdf", ".cache/h.pdf", "z.pdf"}) {
            // Everything before the last slash is the folder to make, so "sub/deeper/g.pdf" makes
            // "sub/deeper" before the file is written.
            MakeFolders((dir / f).substr(0, (dir / f).rfind('/')));
            WriteFile(dir / f, "");
        }
        // A folder whose name ends in .pdf must not be reported as a document.
        MakeFolders(dir / "folder.pdf");
    }
    TempDir dir;
};

// Each folder's names in byte order, whatever order the file system hands them
// out in; a subfolder is entered where its name comes.
TEST_F(FolderScanTest, SortsEachFolderByNameAndEntersSubfoldersWhereMet) {
    const std::string d = dir.path();
    // Capitals sort before small letters, so B.PDF comes ahead of a.pdf. The contents of "sub"
    // stand between c.PdF and z.pdf, and "deeper" is entered before f.pdf is reported.
    EXPECT_EQ(Scan(d, 1), (std::vector<std::string>{d + "B.PDF", d + "a.pdf", d + "c.PdF", d + "sub/deeper/g.pdf",
                                                    d + "sub/f.pdf", d + "z.pdf"}));
}

TEST_F(FolderScanTest, SubfoldersOnlyWhenExactlyOne) {
    const std::string d = dir.path();
    const std::vector<std::string> topOnly{d + "B.PDF", d + "a.pdf", d + "c.PdF", d + "z.pdf"};
    // Values other than 1 leave subfolders out, even 2 and -1, which a plain test for non-zero
    // would take as yes.
    for (std::int32_t include : {0, 2, -1}) EXPECT_EQ(Scan(d, include), topOnly) << include;
}

// Made in an order of their own (a file system may hand them out in that order,
// or in reverse, or by hash): the scan gives bytes' order, the same every time.
TEST(FolderScan, OrderDoesNotFollowTheOrderOfMaking) {
    TempDir dir;
    const std::vector<std::string> made{"ocrmypdf-vector.pdf",
                                        "arabic-book-ar.pdf",
                                        "\xC3\xA9t\xC3\xA9.pdf",
                                        "acm-sample.pdf",
                                        "Zeta.pdf",
                                        "a-b.pdf",
                                        "a.pdf",
                                        "a b.pdf",
                                        "10.pdf",
                                        "9.pdf"};
    for (const std::string& name : made) WriteFile(dir / name, "");
    std::vector<std::string> expected;
    // Names compare byte by byte, not as numbers or words: "10" comes before "9", and after the
    // "a" a blank (0x20) comes before "-" (0x2D) and "." (0x2E). The UTF-8 name starts with 0xC3
    // and so follows every ASCII name.
    for (const char* name : {"10.pdf", "9.pdf", "Zeta.pdf", "a b.pdf", "a-b.pdf", "a.pdf", "acm-sample.pdf",
                             "arabic-book-ar.pdf", "ocrmypdf-vector.pdf", "\xC3\xA9t\xC3\xA9.pdf"})
        expected.push_back(dir / name);
    EXPECT_EQ(Scan(dir.path(), 0), expected);
}

TEST_F(FolderScanTest, FolderWithoutTrailingSeparatorGetsOne) {
    // TempDir's path ends in a separator, which is cut off here. Each result must still begin with
    // the full path, separator included.
    const std::string bare = dir.path().substr(0, dir.path().size() - 1);
    for (const std::string& p : Scan(bare, 0)) EXPECT_EQ(p.rfind(dir.path(), 0), 0u) << p;
}

TEST(FolderScan, MissingFolderAddsNothing) {
    // No hook is set here, so the missing folder passes silently and without an exception.
    EXPECT_TRUE(Scan("/no/such/folder/", 1).empty());
}

// Folders that should have been read and could not be are reported, and the scan goes on.
TEST_F(FolderScanTest, FoldersThatCannotBeReadAreReported) {
    std::vector<std::pair<std::string, int>> unreadable;
    FolderScanHooks hooks;
    hooks.unreadable = [&](const std::string& folder, int error) { unreadable.emplace_back(folder, error); };
    const auto scan = [&](const std::string& folder) {
        // The list is emptied before each scan, so every check below sees only the reports of its
        // own scan.
        unreadable.clear();
        std::vector<std::string> found;
        ScanFolder(
            folder, 1, [&](const std::string& p) { found.push_back(p); }, hooks);
        return found;
    };
    EXPECT_TRUE(scan(dir / "missing/").empty());
    EXPECT_EQ(unreadable, (std::vector<std::pair<std::string, int>>{{dir / "missing/", ENOENT}}));
    // A plain file given as a folder has to be reported with ENOTDIR, apart from the ENOENT of a
    // missing one.
    WriteFile(dir / "file", "");
    scan(dir / "file/");
    EXPECT_EQ(unreadable, (std::vector<std::pair<std::string, int>>{{dir / "file/", ENOTDIR}}));
    EXPECT_FALSE(scan(dir.path()).empty());
    EXPECT_TRUE(unreadable.empty());
}

TEST_F(FolderScanTest, CancelStopsAndKeepsWhatWasFound) {
    int entries = 0;
    // The first hook counts an entry and the second is asked whether to stop. It answers yes once
    // the count reaches 4, so no fifth entry is begun, and the entry that met the cancel is not
    // reported, which leaves at most 3 paths.
    FolderScanHooks hooks{[&] { ++entries; }, [&] { return entries > 3; }, {}};
    std::vector<std::string> found;
    EXPECT_FALSE(ScanFolder(
        dir.path(), 1, [&](const std::string& p) { found.push_back(p); }, hooks));
    EXPECT_EQ(entries, 4);
    EXPECT_LE(found.size(), 3u);
}

TEST_F(FolderScanTest, PumpsBeforeEveryEntry) {
    int entries = 0;
    Scan(dir.path(), 0, {[&] { ++entries; }, {}, {}});
    // The fixture puts 11 names in the top folder, 13 with "." and "..", so a count of 12 cannot
    // be reached without the dot entries.
    EXPECT_GE(entries, 12);  // every entry of the top folder, "." and ".." included
}

TEST(FolderScan, LinkLoopEnds) {
    TempDir dir;
    MakeFolders(dir / "a");
    WriteFile(dir / "a/x.pdf", "");
    // The link leads from "a" back to the top folder, so following it without a check would find
    // x.pdf again at every turn. It has to appear once, under its direct path.
    ASSERT_EQ(::symlink(dir.path().c_str(), (dir / "a/loop").c_str()), 0);
    const std::vector<std::string> found = Scan(dir.path(), 1);
    EXPECT_EQ(found, std::vector<std::string>{dir / "a/x.pdf"});
}

}  // namespace

// /proc, /sys and /dev reached through links hold no documents but hundreds of
// thousands of entries: the scan does not enter them.
TEST(FolderScan, DoesNotEnterKernelFileSystems) {
    TempDir dir;
    std::filesystem::create_directories(dir / "real");
    WriteFile(dir / "real/a.pdf", "");
    for (const char* target : {"/proc", "/sys", "/dev"}) {
        // A system without one of these folders skips its link, and the rest of the test still
        // holds.
        if (!std::filesystem::exists(target)) continue;
        // Adding 1 to the target skips its slash, so "/proc" is linked as "linkproc".
        std::filesystem::create_directory_symlink(target, dir / (std::string("link") + (target + 1)));
    }
    std::vector<std::string> found;
    int entries = 0;
    FolderScanHooks hooks;
    hooks.beforeEntry = [&] { ++entries; };
    ScanFolder(
        dir.path(), 1, [&](const std::string& pdf) { found.push_back(pdf); }, hooks);
    EXPECT_EQ(found, std::vector<std::string>{dir / "real/a.pdf"});
    // The top folder has at most 6 entries (real, three links and the two dot entries) and "real"
    // has 3, so 9 is the most a scan can meet if it enters no link.
    EXPECT_LT(entries, 10);
    found.clear();
    // Naming /proc itself as the starting folder finds nothing either, so the rule does not depend
    // on arriving through a link.
    ScanFolder("/proc", 1, [&](const std::string& pdf) { found.push_back(pdf); });
    EXPECT_TRUE(found.empty());
}
