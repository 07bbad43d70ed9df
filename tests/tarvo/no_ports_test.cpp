// The dialog on a machine where no COM port opens: run by
// run-dialog-tests.sh --no-ports, which maps COM1..COM32 to nothing.
#include <gtest/gtest.h>

#include "tarvo/resource.h"
#include "tests/tarvo/dialog_harness.h"

namespace tarvo::test {
namespace {

TEST(NoPorts, EmptyListSelectsNothingAndStartOnlyExplains)
{
    RunningDialog dialog(GetModuleHandleA(nullptr));
    EXPECT_TRUE(dialog.portList().empty()) << ::testing::PrintToString(dialog.portList());
    EXPECT_EQ(dialog.selectedPort(), CB_ERR);

    dialog.addTraffic("kept entry");
    EXPECT_FALSE(dialog.click(IDC_START_STOP, 500ms)) << "the handler waits for the box";
    const auto box = dismissMessageBox(dialog.threadId(), dialog.window());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title, noPortSelected.title);
    EXPECT_EQ(box->text, noPortSelected.text);
    dialog.settle();
    EXPECT_EQ(dialog.buttonText(), "Start logging");
    EXPECT_EQ(dialog.trafficList(), std::vector<std::string>{"kept entry"});

    dialog.click(IDCANCEL);
    const auto result = dialog.waitForEnd();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 0);
}

TEST(NoPorts, RunWithoutTheTemplateReturnsMinusOne)
{
    // A module that holds no IDD_MAIN: the dialog cannot be created.
    MainDialog dialog(GetModuleHandleA("kernel32.dll"));
    EXPECT_EQ(dialog.run(), -1);
}

} // namespace
} // namespace tarvo::test
