#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "serial/open_failure.h"

namespace tarvo::test {

// Keeps what a failed open would have shown the user.
struct RecordingReporter final : OpenFailureReporter {
    std::vector<OpenFailure> reports;
    void report(const OpenFailure& failure) override { reports.push_back(failure); }
};

// Exactly one report, with this title and text.
inline void expectReported(const RecordingReporter& reporter, const OpenFailure& expected)
{
    ASSERT_EQ(reporter.reports.size(), 1U);
    EXPECT_STREQ(reporter.reports[0].title, expected.title);
    EXPECT_STREQ(reporter.reports[0].text, expected.text);
}

} // namespace tarvo::test
