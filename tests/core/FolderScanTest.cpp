/*
 * Checks ScanFolder on real folders: which files count as documents, in which order they are
 * reported, when subfolders are entered and what the hooks see. Most tests share a small tree made
 * anew for each, and the order is compared with a plain readdir walk of the same tree, since the
 * file system decides it. The rest build their own folders to check links that loop and links into
 * kernel file systems.
 */
#include "core/FolderScan.h"
#include "tests/support/TestFiles.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>
#include <filesystem>

using namespace vbk;
using vbk::test::MakeFolders;
using vbk::test::TempDir;
using vbk::test::WriteFile;

namespace {

// Collects the paths in the order the scan reports them and drops its return value, so a test of
// cancelling has to call ScanFolder itself.
std::vector<std::string> Scan(const std::string& folder, std::int32_t include, FolderScanHooks hooks = {}) {
    std::vector<std::string> found;
    ScanFolder(
        folder, include, [&](const std::string& p) { found.push_back(p); }, hooks);
    return found;
}

// What the rule should give, from the folder's own enumeration order.
void Expected(const std::string& folder, bool recurse, std::vector<std::string>& out) {
    DIR* dir = ::opendir(folder.c_str());
    ASSERT_NE(dir, nullptr);
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // Passes over hidden names and also "." and "..", without which the recursion would not
        // end.
        if (name[0] == '.') continue;
        // A folder is never taken as a document, whatever its name, and its contents are listed at
        // the point where it is met, not after the files.
        if (e->d_type == DT_DIR) {
            if (recurse) Expected(folder + name + "/", recurse, out);
        } else if (HasPdfExtension(name)) {
            out.push_back(folder + name);
        }
    }
    ::closedir(dir);
}

// Six files qualify: a.pdf, B.PDF, c.PdF and z.pdf on top, f.pdf and g.pdf below sub. The others
// are near misses: a longer extension, a name without a dot, a hidden file and a hidden folder.
class FolderScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f : {"a.pdf", "B.PDF", "c.PdF", "d.pdfx", "pdf", ".notes.pdf", "e.txt", "sub/f.pdf",
                              "sub/deeper/g.pdf", ".cache/h.pdf", "z.pdf"}) {
            MakeFolders((dir / f).substr(0, (dir / f).rfind('/')));
            WriteFile(dir / f, "");
        }
        // A folder named like a document, which must not be reported as one.
        MakeFolders(dir / "folder.pdf");
    }
    TempDir dir;
};

TEST_F(FolderScanTest, FollowsEnumerationOrderAndEntersSubfoldersWhereMet) {
    std::vector<std::string> expected;
    Expected(dir.path(), true, expected);
    const std::vector<std::string> found = Scan(dir.path(), 1);
    EXPECT_EQ(found, expected);
    EXPECT_EQ(found.size(), 6u);  // a, B, c, z, f, g
}

TEST_F(FolderScanTest, SubfoldersOnlyWhenExactlyOne) {
    std::vector<std::string> topOnly;
    Expected(dir.path(), false, topOnly);
    // 2 and -1 would count as true in a plain test, but only 1 enters subfolders.
    for (std::int32_t include : {0, 2, -1}) EXPECT_EQ(Scan(dir.path(), include), topOnly) << include;
    EXPECT_EQ(topOnly.size(), 4u);
}

TEST_F(FolderScanTest, FolderWithoutTrailingSeparatorGetsOne) {
    const std::string bare = dir.path().substr(0, dir.path().size() - 1);
    // Each path must begin with the folder and its slash; without the added slash, folder and file
    // name would run together.
    for (const std::string& p : Scan(bare, 0)) EXPECT_EQ(p.rfind(dir.path(), 0), 0u) << p;
}

TEST(FolderScan, MissingFolderAddsNothing) {
    EXPECT_TRUE(Scan("/no/such/folder/", 1).empty());
}

// Folders that should have been read and could not be are reported, and the scan goes on.
TEST_F(FolderScanTest, FoldersThatCannotBeReadAreReported) {
    std::vector<std::pair<std::string, int>> unreadable;
    FolderScanHooks hooks;
    hooks.unreadable = [&](const std::string& folder, int error) { unreadable.emplace_back(folder, error); };
    const auto scan = [&](const std::string& folder) {
        // Cleared before each scan, so the comparisons below see the reports of one folder only.
        unreadable.clear();
        std::vector<std::string> found;
        ScanFolder(folder, 1, [&](const std::string& p) { found.push_back(p); }, hooks);
        return found;
    };
    EXPECT_TRUE(scan(dir / "missing/").empty());
    EXPECT_EQ(unreadable, (std::vector<std::pair<std::string, int>>{{dir / "missing/", ENOENT}}));
    WriteFile(dir / "file", "");
    // A file named as a folder is reported with ENOTDIR, a missing one with ENOENT, and the path
    // is given with its slash as passed in.
    scan(dir / "file/");
    EXPECT_EQ(unreadable, (std::vector<std::pair<std::string, int>>{{dir / "file/", ENOTDIR}}));
    EXPECT_FALSE(scan(dir.path()).empty());
    EXPECT_TRUE(unreadable.empty());
}

TEST_F(FolderScanTest, CancelStopsAndKeepsWhatWasFound) {
    int entries = 0;
    // The hooks are filled by position: first the one run before each entry, then the one asked
    // whether to stop, last the one for unreadable folders, left empty here.
    FolderScanHooks hooks{[&] { ++entries; }, [&] { return entries > 3; }, {}};
    std::vector<std::string> found;
    EXPECT_FALSE(ScanFolder(
        dir.path(), 1, [&](const std::string& p) { found.push_back(p); }, hooks));
    // The count passes 3 at the fourth entry, and the scan stops there before using it. At most
    // three entries were handled, so at most three documents can have been found.
    EXPECT_EQ(entries, 4);
    EXPECT_LE(found.size(), 3u);
}

TEST_F(FolderScanTest, PumpsBeforeEveryEntry) {
    int entries = 0;
    Scan(dir.path(), 0, {[&] { ++entries; }, {}, {}});
    // The top folder has 11 names and the two dot entries, 13 in all. Four of them start with a
    // dot, so a scan that ran the hook only for visible names would stop at 9 and fail.
    EXPECT_GE(entries, 12);  // every entry of the top folder, "." and ".." included
}

TEST(FolderScan, LinkLoopEnds) {
    TempDir dir;
    MakeFolders(dir / "a");
    WriteFile(dir / "a/x.pdf", "");
    // The link leads back to the top, so following it blindly would find x.pdf again under ever
    // longer paths. It must be reported once, by its direct path.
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
        if (!std::filesystem::exists(target)) continue;
        // target + 1 skips the leading slash, so "/proc" becomes "linkproc".
        std::filesystem::create_directory_symlink(target, dir / (std::string("link") + (target + 1)));
    }
    std::vector<std::string> found;
    int entries = 0;
    FolderScanHooks hooks;
    hooks.beforeEntry = [&] { ++entries; };
    ScanFolder(
        dir.path(), 1, [&](const std::string& pdf) { found.push_back(pdf); }, hooks);
    EXPECT_EQ(found, std::vector<std::string>{dir / "real/a.pdf"});
    // With three links the top folder has 6 entries, dot entries included, and "real" has 3, which
    // makes 9. Reading even one of the linked folders would pass the limit.
    EXPECT_LT(entries, 10);
    found.clear();
    // The rule also holds for a kernel folder named directly, not only for one met through a link.
    ScanFolder("/proc", 1, [&](const std::string& pdf) { found.push_back(pdf); });
    EXPECT_TRUE(found.empty());
}
