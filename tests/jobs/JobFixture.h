// One job wired to a fake window and desktop, started as a new job.
#pragma once

#include "jobs/Job.h"
#include "tests/support/FakeView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vbk::test {

class JobTest : public ::testing::Test {
protected:
    void SetUp() override { job.lists.NewConversion(); }

    // The window's list and the job's table must always agree.
    void ExpectListMatchesJob() {
        EXPECT_EQ(view.pdf, job.lists.JobDocuments().entries());
        EXPECT_EQ(view.textFiles, job.lists.TextFiles().entries());
    }

    FakeView view;
    FakeDesktop desktop;
    ConversionOptions options;
    Preferences preferences;
    RunState state;
    Job job{view, desktop, options, preferences, state};
};

}  // namespace vbk::test
