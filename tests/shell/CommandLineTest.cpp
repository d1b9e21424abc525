// What verbatik makes of the files and folders on its command line, and the
// program's own icon.
#include "shell/Icons.h"
#include "shell/JobWiring.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QIcon>
#include <filesystem>

using vbk::test::MakeFolders;
using vbk::test::TempDir;
using vbk::test::WriteFile;

namespace {

// Drops are added last to first, so the items come back reversed: the drop
// routine then adds them in the order they were given.
TEST(CommandLine, KeepsPdfFilesAndFoldersOnlyLastFirst) {
    TempDir dir;
    MakeFolders(dir / "folder");
    WriteFile(dir / "a.pdf", "%PDF-1.4\n");
    WriteFile(dir / "B.PDF", "%PDF-1.4\n");
    WriteFile(dir / "notes.txt", "text\n");
    MakeFolders(dir / "looks.pdf");  // a folder, whatever its name
    const std::string root = dir.path();
    const std::vector<std::string> given = {
        root + "a.pdf",      root + "notes.txt", root + "missing.pdf", root + "folder/", "",
        root + "looks.pdf/", root + "B.PDF"};
    const std::vector<std::string> expected = {root + "B.PDF", root + "looks.pdf", root + "folder", root + "a.pdf"};
    EXPECT_EQ(vbk::shell::CommandLineDropItems(given), expected);
}

TEST(CommandLine, RelativePathsAreTakenFromTheWorkingFolder) {
    TempDir dir;
    MakeFolders(dir / "docs");
    WriteFile(dir / "docs/a.pdf", "%PDF-1.4\n");
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const std::vector<std::string> items = vbk::shell::CommandLineDropItems({"docs/a.pdf", "./docs/../docs/"});
    std::filesystem::current_path(saved);
    const std::string root = std::filesystem::canonical(dir.path()).string();
    EXPECT_EQ(items, (std::vector<std::string>{root + "/docs", root + "/docs/a.pdf"}));
}

TEST(CommandLine, NothingUsableGivesNothing) {
    EXPECT_TRUE(vbk::shell::CommandLineDropItems({}).empty());
    EXPECT_TRUE(vbk::shell::CommandLineDropItems({"/nonexistent/x.pdf", "/etc/hostname"}).empty());
}

TEST(MainIcon, IsTheProgramsOwnPictureInEverySize) {
    const QIcon icon = vbk::shell::MainIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    // The 48 pixel picture is the one rendered from resources/icons/verbatik.svg.
    QImage fromFile(
        QString::fromStdString(std::string(VBK_SOURCE_TREE) + "/resources/icons/hicolor/48x48/apps/verbatik.png"));
    ASSERT_FALSE(fromFile.isNull());
    EXPECT_EQ(icon.pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
              fromFile.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

}  // namespace
