#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serial/open_failure.h"

namespace tarvo::test {

// Keeps what a failed open would have shown the user.
struct RecordingReporter final : serial::OpenFailureReporter {
    std::vector<serial::OpenFailure> reports;
    std::vector<std::string> reasons; // the system's words, one per report
    void report(const serial::OpenFailure& failure, const std::string& systemReason) override
    {
        reports.push_back(failure);
        reasons.push_back(systemReason);
    }
};

// Exactly one report, with this title and text.
inline void expectReported(const RecordingReporter& reporter, const serial::OpenFailure& expected)
{
    ASSERT_EQ(reporter.reports.size(), 1U);
    EXPECT_STREQ(reporter.reports[0].title, expected.title);
    EXPECT_STREQ(reporter.reports[0].text, expected.text);
    EXPECT_FALSE(reporter.reasons[0].empty()) << "no system reason with " << expected.title;
}

} // namespace tarvo::test
