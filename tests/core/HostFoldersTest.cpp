// Where a host may write, and whether a document's text lands there.
#include "core/HostFolders.h"

#include "core/Paths.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <fstream>

using namespace vbk;

namespace {

// Makes a fresh folder under TMPDIR, or under /tmp when that is unset. The path comes back
// resolved because the tests compare it with real paths, and the temporary folder may itself be
// reached through a link.
std::string RealTempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp ? tmp : "/tmp") + "/hostfolders.XXXXXX";
    // mkdtemp replaces the six X characters inside the string's own buffer, so folder holds the
    // finished name afterwards.
    if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("no temporary folder");
    return RealPathOf(folder);
}

TEST(HostFolders, AFolderCoversItselfAndWhatLiesBeneath) {
    // Covering goes by whole path components and only downwards: "/srv/texts" covers
    // "/srv/texts/2024", but neither "/srv/texts2", which merely shares its first letters, nor its
    // parent "/srv". An empty list covers nothing.
    const struct {
        std::vector<std::string> writable;
        std::string target;
        bool covered;
    } cases[] = {
        {{"/srv/texts"}, "/srv/texts", true},
        {{"/srv/texts"}, "/srv/texts/2024", true},
        {{"/srv/texts"}, "/srv/texts2", false},
        {{"/srv/texts"}, "/srv", false},
        {{"/srv/texts", "/dev/null"}, "/dev/null", true},
        {{"/dev/null"}, "/dev/zero", false},
        {{"/"}, "/anything/at/all", true},
        {{}, "/srv/texts", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Covers(c.writable, c.target), c.covered) << c.target;
}

TEST(HostFolders, TheTargetIsTheTextsRealFolderOrTheDeviceItself) {
    const std::string root = RealTempFolder();
    ASSERT_TRUE(CreateFolderPath(root + "/docs/"));
    // Documents are named through this link below, so an answer that still holds "/link" would
    // show that the path was not resolved.
    ASSERT_EQ(::symlink((root + "/docs").c_str(), (root + "/link").c_str()), 0);
    EXPECT_EQ(WriteTargetOf(root + "/link/a.pdf", ""), root + "/docs");                      // beside the document
    EXPECT_EQ(WriteTargetOf(root + "/link/a.pdf", root + "/link/"), root + "/docs");         // into a folder
    EXPECT_EQ(WriteTargetOf(root + "/link/a.pdf", root + "/out.txt"), root);                 // a file of its own
    EXPECT_EQ(WriteTargetOf(root + "/link/a.pdf", "/dev/null"), "/dev/null");                // a device, itself
    EXPECT_EQ(WriteTargetOf(root + "/a.pdf", root + "/new/deeper/"), root + "/new/deeper");  // not there yet
    // The first two documents lie in the same real folder, one reached through the link, and give
    // a single entry. "/x" is listed although nothing here creates it.
    EXPECT_EQ(WriteFoldersFor({root + "/docs/a.pdf", root + "/link/b.pdf", "/x/c.pdf"}, ""),
              (std::vector<std::string>{root + "/docs", "/x"}));
}

TEST(HostFolders, TheRunsFoldersAreKeptAsRealPaths) {
    const std::string root = RealTempFolder();
    ASSERT_EQ(::symlink(root.c_str(), (root + "/self").c_str()), 0);
    // The link with its trailing slash is stored as the real folder, the empty entry is dropped,
    // and the device stays as it is.
    SetHostWriteFolders({root + "/self/", "", "/dev/null"});
    EXPECT_EQ(HostWriteFolders(), (std::vector<std::string>{root, "/dev/null"}));
    // The list is kept beyond the call that sets it, so the empty list here both tests clearing
    // and leaves nothing behind for later tests.
    SetHostWriteFolders({});
    EXPECT_TRUE(HostWriteFolders().empty());
}

}  // namespace
