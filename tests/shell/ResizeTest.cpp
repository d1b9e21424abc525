/*
 * Checks how the main form's controls follow its width, using a fake window that stores sizes and
 * x positions. A layout call shifts the groups, lists, box and buttons by the difference between
 * the previous and the current width, and a successful resize then records the new size as the
 * previous one for the next call. The cancel button and the progress bar depend on the current
 * width alone, as width - 94 and width - 8.
 */
#include "tests/support/FakeView.h"

#include "shell/Resize.h"

#include <gtest/gtest.h>

namespace vbk::shell {
namespace {

using vbk::test::FakeView;

// buttons and cancel are x positions, the other four are widths. Values are filled in by position,
// so the order matters in Measure and in the cases.
struct Figures {
    int groups, lists, box, buttons, cancel, progress;
};

Figures Measure(const FakeView& w) {
    return {w.sizes.at(IDC_GRPPDFDOCUMENTS).width,
            w.sizes.at(IDC_LSTPDFDOCUMENTS).width,
            w.sizes.at(IDC_TXTOTHERDESTINATIONFOLDER).width,
            w.xs.at(IDC_IBTNADDFILE),
            w.xs.at(IDC_CMDCANCEL),
            w.sizes.at(IDC_PROGRESSBAR).width};
}

void ExpectFigures(const FakeView& w, Figures f) {
    const Figures m = Measure(w);
    EXPECT_EQ(m.groups, f.groups);
    EXPECT_EQ(m.lists, f.lists);
    EXPECT_EQ(m.box, f.box);
    EXPECT_EQ(m.buttons, f.buttons);
    EXPECT_EQ(m.cancel, f.cancel);
    EXPECT_EQ(m.progress, f.progress);
    for (int id : {IDC_GRPDESTINATIONFOLDER, IDC_GRPTEXTFILES}) EXPECT_EQ(w.sizes.at(id).width, f.groups);
    EXPECT_EQ(w.sizes.at(IDC_LSTTEXTFILES).width, f.lists);
    for (int id : {IDC_IBTNREMOVEFILE, IDC_IBTNVIEWPDF, IDC_IBTNSELECTDESTFOLDER, IDC_IBTNCLEARTEXTFILESLIST,
                   IDC_IBTNVIEWTEXTFILE})
        EXPECT_EQ(w.xs.at(id), f.buttons);
}

TEST(Limits, HeightIsFixedAndWidthHasAFloor) {
    EXPECT_EQ(ClampToMainFormLimits({100, 900}), (WindowSize{256, 486}));
    EXPECT_EQ(ClampToMainFormLimits({256, 0}), (WindowSize{256, 486}));
    EXPECT_EQ(ClampToMainFormLimits({3000, 486}), (WindowSize{3000, 486}));
}

TEST(LayoutRule, CreatedWidthMovesOnlyCancelAndProgress) {
    FakeView w;
    PreviousSize previous;
    CaptureMainFormOriginalDimension(w, previous);
    ResizeMainFormControls(w, previous);
    ExpectFigures(w, {451, 397, 269, 422, 379, 465});
}

TEST(LayoutRule, NarrowestAndStoredWidths) {
    struct Case {
        int width;
        Figures figures;
    };
    // Counted from the created width 473, a width of 600 adds 127: 451 + 127 = 578 for the groups
    // and 269 + 127 = 396 for the box. A width of 100 is raised to 256 first, so its figures equal
    // those of the second row.
    const Case cases[] = {
        {100, {234, 180, 52, 205, 162, 248}},
        {256, {234, 180, 52, 205, 162, 248}},
        {600, {578, 524, 396, 549, 506, 592}},
    };
    for (const Case& c : cases) {
        FakeView w;
        PreviousSize previous;
        CaptureMainFormOriginalDimension(w, previous);
        SetMainFormDimensions(w, previous, c.width, 900);
        EXPECT_EQ(w.outer.height, 486);
        ExpectFigures(w, c.figures);
        EXPECT_EQ(previous.size, w.outer);
    }
}

TEST(LayoutRule, WideningAndNarrowingRestoresEveryWidth) {
    FakeView w;
    PreviousSize previous;
    // A first call at the created width puts the cancel button and the progress bar where the rule
    // wants them, so the copies taken next can match the final state.
    SetMainFormDimensions(w, previous, 473, 486);
    const auto sizes = w.sizes;
    const auto xs = w.xs;
    SetMainFormDimensions(w, previous, 573, 486);
    EXPECT_NE(w.sizes, sizes);
    SetMainFormDimensions(w, previous, 473, 486);
    EXPECT_EQ(w.sizes, sizes);
    EXPECT_EQ(w.xs, xs);
}

TEST(LayoutRule, HeightsAndTheBoxStayWhenGroupsWouldVanish) {
    FakeView w;
    PreviousSize previous;
    previous.size.width = 1000;  // d = 527: every group and list width would drop below 1
    ResizeMainFormControls(w, previous);
    // 451 - 527 = -76, so the created size stays, while cancel and progress below still follow the
    // current width.
    EXPECT_EQ(w.sizes.at(IDC_GRPPDFDOCUMENTS), (WindowSize{451, 117}));
    EXPECT_EQ(w.sizes.at(IDC_TXTOTHERDESTINATIONFOLDER).width, 269);
    EXPECT_EQ(w.xs.at(IDC_IBTNADDFILE), 422);
    EXPECT_EQ(w.xs.at(IDC_CMDCANCEL), 379);
    EXPECT_EQ(w.sizes.at(IDC_PROGRESSBAR).width, 465);
    EXPECT_EQ(w.sizes.at(IDC_GRPTEXTFILES).height, 117);
}

TEST(LayoutRule, FailureKeepsThePreviousWidth) {
    FakeView w;
    PreviousSize previous;
    w.throwOnResize = true;
    SetMainFormDimensions(w, previous, 600, 486);
    // The recorded width does not advance after a failure, so the next difference is still taken
    // from 473.
    EXPECT_EQ(previous.size.width, 473);
    ASSERT_EQ(w.errors.size(), 1u);  // reported to the window
    EXPECT_EQ(w.errors[0].location, "Resize - SetMainFormDimensions");
}

}  // namespace
}  // namespace vbk::shell
