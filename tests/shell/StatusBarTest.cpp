/*
 * Checks how a path is shortened for the status bar, first with a measure that counts characters
 * so the results can be worked out exactly, then with a real QStatusBar and its font. The pure
 * function is tried at an exact fit, with the middle dropped, with a file name too long by itself
 * and with an overlong path. The width rule has a test of its own, and the last test joins the two
 * through a panel.
 */
#include "shell/StatusBar.h"
#include "tests/support/FakeView.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QStatusBar>

namespace vbk::shell {
namespace {

// One unit per character, so the widths passed below are plain character counts.
int Chars(const QString& text) {
    return int(text.size());
}

TEST(CompactPath, FittingPathStaysWhole) {
    EXPECT_EQ(CompactPathText(QStringLiteral("/a/b/c.pdf"), 10, Chars), QStringLiteral("/a/b/c.pdf"));
}

TEST(CompactPath, MiddleGivesWayToTheFileName) {
    const QString path = QStringLiteral("/home/user/documents/reports/annual.pdf");
    // ".../annual.pdf" takes 14 of the 25 units, which leaves 11 for the start of the path.
    const QString out = CompactPathText(path, 25, Chars);
    EXPECT_LE(out.size(), 25);
    EXPECT_TRUE(out.endsWith(QStringLiteral(".../annual.pdf"))) << out.toStdString();
    EXPECT_TRUE(out.startsWith(QStringLiteral("/home/"))) << out.toStdString();
}

TEST(CompactPath, LongFileNameKeepsItsBeginning) {
    // ".../" takes 4 of the 12 units, so 8 characters of the name remain.
    const QString out = CompactPathText(QStringLiteral("/d/averyveryverylongname.pdf"), 12, Chars);
    EXPECT_EQ(out, QStringLiteral(".../averyver"));
}

TEST(CompactPath, LongPathIsCutTo259CharactersFirst) {
    const QString path = QStringLiteral("/") + QString(298, QLatin1Char('x')) + QStringLiteral("y");
    ASSERT_EQ(path.size(), 300);
    // The width of 1000 would hold all 300 characters, so only the length limit can shorten the
    // result and drop the final y.
    const QString out = CompactPathText(path, 1000, Chars);
    EXPECT_EQ(out.size(), 259);
    EXPECT_FALSE(out.contains(QLatin1Char('y')));
}

TEST(CompactPath, AvailableWidthIs1Point3TimesTheRightEdge) {
    EXPECT_EQ(CompactPathWidth(100), 130);
    EXPECT_EQ(CompactPathWidth(461), 599);  // 599.3
    EXPECT_EQ(CompactPathWidth(465), 605);  // 604.5 rounds up
    EXPECT_EQ(CompactPathWidth(0), 0);
}

TEST(CompactPath, StatusBarPanelFitsThePath) {
    QStatusBar bar;
    auto* panel = new QLabel(QStringLiteral("Welcome"));
    bar.addWidget(panel, 1);
    bar.resize(200, 20);
    bar.show();
    const std::string path = "/srv/archive/" + std::string(200, 'd') + "/report.pdf";
    vbk::test::FakeView window;  // where a failure would go
    const std::string out = CompactPathToStatusBarPanel(&bar, 0, path, window);
    EXPECT_TRUE(window.errors.empty());
    EXPECT_LT(out.size(), path.size());
    EXPECT_EQ(out.substr(out.size() - 11), "/report.pdf");
    EXPECT_NE(out.find("..."), std::string::npos);
}

}  // namespace
}  // namespace vbk::shell
