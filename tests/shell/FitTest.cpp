// The Properties window and the manual's viewer fit what they show, at the
// scale the test runs with (QT_SCALE_FACTOR: the suite runs at 1 and at 2).
#include "shell/ManualViewer.h"
#include "shell/frmFileProperties.h"
#include "tests/support/TestFiles.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextImageFormat>

#include <gtest/gtest.h>

#include <cstdlib>

namespace vbk::test {
namespace {

TEST(Fit, PropertiesShowTheTitleWholeAndEachValueOnOneLine) {
    TempDir dir;
    // The long name makes a wide window title, which the dialog has to be wide enough for.
    WriteFile(dir / "acm-sample-proceedings-of-the-conference.pdf", "%PDF-1.4\n");
    frmFileProperties dialog(nullptr, dir / "acm-sample-proceedings-of-the-conference.pdf");
    dialog.show();
    QApplication::processEvents();
    const QFontMetrics metrics(dialog.font());
    // The title bar is drawn outside the dialog, so the width of the title is estimated with the
    // dialog's own font.
    EXPECT_GT(dialog.width(), metrics.horizontalAdvance(dialog.windowTitle()));
    for (const char* name :
         {"lblName", "lblType", "lblSize", "lblCreated", "lblModified", "lblAccessed", "lblPermissions", "lblOwner"}) {
        auto* field = dialog.findChild<QLabel*>(name);
        ASSERT_NE(field, nullptr) << name;
        // A label at least as wide as its text cuts nothing off, and one less than two lines high
        // has not wrapped.
        EXPECT_GE(field->width(), field->fontMetrics().horizontalAdvance(field->text())) << name;
        EXPECT_LT(field->height(), 2 * field->fontMetrics().lineSpacing()) << name << " wraps";
    }
}

TEST(Fit, TheManualNeedsNoSidewaysScrollingAndNoBandsBelowItsPictures) {
    // The environment must hold VBK_SOURCE_DIR, the folder from which the manual is read.
    ManualViewer viewer(nullptr, std::string(std::getenv("VBK_SOURCE_DIR")) + "/jobs/help/verbatik.html", {});
    viewer.show();
    QApplication::processEvents();
    QTextBrowser* browser = viewer.browser();
    // A scroll bar whose maximum is 0 has nowhere to go, so the page fits the width.
    EXPECT_EQ(browser->horizontalScrollBar()->maximum(), 0);
    QTextDocument* page = browser->document();
    int pictures = 0;
    for (QTextBlock block = page->begin(); block.isValid(); block = block.next()) {
        double tallest = 0;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                tallest = std::max(tallest, it.fragment().charFormat().toImageFormat().height());
        // Blocks without a picture are skipped, as are pictures whose format carries no height.
        // For the others, a picture 300 high with a line spacing of 20 must stay in a block lower
        // than 340.
        if (tallest == 0) continue;
        ++pictures;
        const QRectF shown = page->documentLayout()->blockBoundingRect(block);
        EXPECT_LT(shown.height(), tallest + 2 * browser->fontMetrics().lineSpacing()) << "a band below a picture";
    }
    // Makes sure that the loop really measured pictures and did not pass over an empty page.
    EXPECT_GE(pictures, 8);
}

}  // namespace
}  // namespace vbk::test

// Widgets need a QApplication, so it is created before the tests run and destroyed after them.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
