// One job wired to a fake window and desktop, started as a new job.
#pragma once

#include "jobs/Main.h"
#include "tests/jobs/FakeView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vbk::test {

class JobTest : public ::testing::Test {
protected:
    void SetUp() override { job.NewConversion(); }

    // The window's list and the job's table must always agree.
    void ExpectListMatchesJob() {
        EXPECT_EQ(view.pdf, job.JobDocuments().entries());
        EXPECT_EQ(view.textFiles, job.TextFiles().entries());
    }

    FakeView view;
    FakeDesktop desktop;
    ConversionOptions options;
    Preferences preferences;
    RunState state;
    Main job{view, desktop, options, preferences, state};
};

}  // namespace vbk::test
