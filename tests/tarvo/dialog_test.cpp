// The main dialog driven through its messages, as a user would, on ports
// that tests/tarvo/run-dialog-tests.sh maps to pseudo-terminals:
//   TARVO_TEST_PORT         the dialog's port, one end of a null-modem cable
//   TARVO_TEST_FAR_PORT     the other end: the test plays the receiver there
//   TARVO_TEST_BROKEN_PORT  a port that opens but has no line settings
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "display/display_decoders.h"
#include "serial/serial_link.h"
#include "tarvo/resource.h"
#include "tests/tarvo/dialog_harness.h"

namespace tarvo::test {
namespace {

const std::string trackingFrame = "#FNF 1,2B5,1,0,1,B,0AD84279D2070010000000\n";
const std::string nameFrame = "#FNF 1,2B5,2,0,1,5,4D6178696D\n";
const std::string messageFrame = "#FNF 11,1A,3,0,1,6,0048656C6C6F\n";
const std::string trackingFrame2 = "#FNF 7,C0DE,1,0,1,B,1BD84279D2070010000000\n";

// What the traffic list must show for a received line: the decoder's line.
std::string shown(const std::string& frame)
{
    std::string bytes = frame;
    const auto line = display::decodeFrameLine(receive::ReceivedLine{bytes.data(), bytes.size()});
    return line ? std::string(line->view()) : std::string();
}

std::string logged(const std::string& frame)
{
    std::string record = frame;
    record.back() = '\r'; // the LF, written as CR LF
    record.push_back('\n');
    return record;
}

std::string enableBytes()
{
    return {serial::enableCommand.begin(), serial::enableCommand.end()};
}

class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        port = requiredEnv("TARVO_TEST_PORT");
        farPort = requiredEnv("TARVO_TEST_FAR_PORT");
        brokenPort = requiredEnv("TARVO_TEST_BROKEN_PORT");
        farEnd = std::make_unique<FarEnd>(farPort);
        ASSERT_TRUE(farEnd->isOpen()) << farPort;
        dialog = std::make_unique<RunningDialog>(GetModuleHandleA(nullptr));
    }

    void TearDown() override
    {
        dialog.reset();
        farEnd.reset();
    }

    // Selects the test port and starts logging; the enable command is taken
    // off the line.
    void startLogging()
    {
        const int index = dialog->portIndex(port);
        ASSERT_GE(index, 0) << port << " is not in the port list";
        dialog->selectPort(index);
        ASSERT_TRUE(dialog->click(IDC_START_STOP)) << "start shows a message box";
        ASSERT_EQ(dialog->buttonText(), "Stop logging");
        ASSERT_EQ(farEnd->receive(serial::enableCommand.size()), enableBytes());
    }

    void stopLogging()
    {
        ASSERT_TRUE(dialog->click(IDC_START_STOP));
        ASSERT_EQ(dialog->buttonText(), "Start logging");
    }

    // Sends lines from the receiver and waits until the traffic list holds
    // `count` entries.
    bool receiveUntilListHas(const std::string& bytes, std::size_t count)
    {
        farEnd->send(bytes);
        return waitUntil([&] { return dialog->trafficList().size() >= count; });
    }

    std::string port;
    std::string farPort;
    std::string brokenPort;
    std::unique_ptr<FarEnd> farEnd;
    std::unique_ptr<RunningDialog> dialog;
};

int portNumber(const std::string& name)
{
    return name.rfind("COM", 0) == 0 ? std::atoi(name.c_str() + 3) : 0;
}

TEST_F(DialogTest, OffersOpenablePortsInNumericOrderWithTheLowestSelected)
{
    const auto ports = dialog->portList();
    // The mapped ports are chosen so that text order would differ.
    std::vector<std::string> ours;
    for (const auto& name : ports) {
        EXPECT_GE(portNumber(name), 1) << name;
        EXPECT_LE(portNumber(name), 32) << name;
        if (name == port || name == farPort || name == brokenPort) {
            ours.push_back(name);
        }
    }
    for (std::size_t i = 1; i < ports.size(); ++i) {
        EXPECT_LT(portNumber(ports[i - 1]), portNumber(ports[i])) << ports[i - 1] << " before " << ports[i];
    }
    EXPECT_EQ(ours.size(), 3u) << "each mapped port is listed once";
    EXPECT_EQ(dialog->selectedPort(), 0);
    EXPECT_EQ(dialog->buttonText(), "Start logging");
    EXPECT_TRUE(dialog->trafficList().empty());

    std::array<char, 64> name{};
    GetClassNameA(dialog->window(), name.data(), static_cast<int>(name.size()));
    EXPECT_STREQ(name.data(), "CtlColorClass");
    EXPECT_NE(GetClassLongPtrA(dialog->window(), GCLP_HICON), 0u) << "the class carries the program's icon";
}

struct FailedStart {
    const char* legend;
    bool selectBrokenPort; // false: nothing selected
    serial::OpenFailure box;
};

void PrintTo(const FailedStart& param, std::ostream* out)
{
    *out << param.legend;
}

class FailedStartTest : public DialogTest, public ::testing::WithParamInterface<FailedStart> {};

TEST_P(FailedStartTest, ChangesNothingButShowsTheBox)
{
    const auto& param = GetParam();
    dialog->addTraffic("kept entry");
    writeFile(logPath(), "kept log\r\n");
    dialog->selectPort(param.selectBrokenPort ? dialog->portIndex(brokenPort) : -1);

    EXPECT_FALSE(dialog->click(IDC_START_STOP, 500ms)) << "the handler waits for the box";
    const auto box = dismissMessageBox(dialog->threadId(), dialog->window());
    ASSERT_TRUE(box) << "no message box owned by the dialog";
    EXPECT_EQ(box->title, param.box.title);
    EXPECT_EQ(box->text, param.box.text);
    dialog->settle();

    EXPECT_EQ(dialog->buttonText(), "Start logging");
    EXPECT_EQ(dialog->trafficList(), std::vector<std::string>{"kept entry"});
    EXPECT_EQ(readFile(logPath()), "kept log\r\n");
    EXPECT_EQ(farEnd->receive(1, 300ms), "") << "nothing was sent";

    // Idle still: the next start on a good port works.
    startLogging();
}

INSTANTIATE_TEST_SUITE_P(Boxes, FailedStartTest,
                         ::testing::Values(FailedStart{"PortWithoutLineSettings", true,
                                                       serial::portGetStateFailed},
                                           FailedStart{"NoPortSelected", false, noPortSelected}),
                         [](const auto& testInfo) { return std::string(testInfo.param.legend); });

TEST_F(DialogTest, StartSendsTheEnableCommandEmptiesLogAndListAndPolls)
{
    dialog->addTraffic("from before");
    writeFile(logPath(), "old run\r\n");

    startLogging(); // checks the enable command at the far end
    EXPECT_TRUE(dialog->trafficList().empty());
    EXPECT_EQ(readFile(logPath()), "") << "emptied even though nothing was received";

    // The timer runs: bytes arriving with no other event reach the list.
    ASSERT_TRUE(receiveUntilListHas(trackingFrame, 1));
    EXPECT_EQ(dialog->trafficList(), std::vector<std::string>{shown(trackingFrame)});
    EXPECT_EQ(readFile(logPath()), logged(trackingFrame));
}

TEST_F(DialogTest, TicksAppendLinesAtTheEndInArrivalOrderWithoutMovingTheView)
{
    ASSERT_FALSE(shown(trackingFrame).empty());
    ASSERT_FALSE(shown(nameFrame).empty());
    ASSERT_FALSE(shown(messageFrame).empty());
    startLogging();

    const std::string noise = "#DGV build-202\n"; // logged, decodes to nothing
    ASSERT_TRUE(receiveUntilListHas(trackingFrame + noise + nameFrame, 2));
    std::string more;
    std::vector<std::string> expected{shown(trackingFrame), shown(nameFrame)};
    for (int i = 0; i < 40; ++i) { // more than the list can show at once
        const std::string& frame = i % 2 == 0 ? messageFrame : trackingFrame2;
        more += frame;
        expected.push_back(shown(frame));
    }
    ASSERT_TRUE(receiveUntilListHas(more, expected.size()));
    EXPECT_EQ(dialog->trafficList(), expected);

    EXPECT_EQ(SendMessageA(dialog->item(IDC_TRAFFIC), LB_GETTOPINDEX, 0, 0), 0)
        << "the view stays at the top";
    EXPECT_EQ(SendMessageA(dialog->item(IDC_TRAFFIC), LB_GETCURSEL, 0, 0), LB_ERR) << "nothing selected";

    std::string log = logged(trackingFrame) + logged(noise) + logged(nameFrame);
    for (std::size_t i = 0; i < more.size();) {
        const auto end = more.find('\n', i);
        log += logged(more.substr(i, end - i + 1));
        i = end + 1;
    }
    EXPECT_EQ(readFile(logPath()), log);
}

// Another program holding the log open without sharing costs no line: what
// arrives meanwhile is shown at once, kept, and written in order at the
// first poll tick after the log opens again; no message box.
TEST_F(DialogTest, LinesArrivingWhileTheLogIsHeldReachItInOrder)
{
    startLogging();
    ASSERT_TRUE(receiveUntilListHas(trackingFrame, 1));
    std::string log = logged(trackingFrame);
    ASSERT_EQ(readFile(logPath()), log);

    const HANDLE held = CreateFileA(logPath().c_str(), GENERIC_READ, 0 /* no sharing */, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::string burst;
    for (int i = 0; i < 240; ++i) { // about 9 KB
        const std::string& frame = i % 3 == 0 ? nameFrame : i % 3 == 1 ? messageFrame : trackingFrame2;
        burst += frame;
        log += logged(frame);
    }
    const bool shownWhileHeld = receiveUntilListHas(burst, 241);
    const auto readWhileHeld = readFile(logPath());
    CloseHandle(held);
    ASSERT_TRUE(shownWhileHeld) << "the lines are taken off the port and shown meanwhile";
    EXPECT_FALSE(readWhileHeld) << "the log was not held";

    // Nothing more arrives: the poll tick alone writes what was kept.
    EXPECT_TRUE(waitUntil([&] { return readFile(logPath()) == log; }))
        << (readFile(logPath()) ? readFile(logPath())->size() : 0) << " of " << log.size() << " bytes";
    ASSERT_TRUE(receiveUntilListHas(trackingFrame, 242));
    log += logged(trackingFrame);
    EXPECT_TRUE(waitUntil([&] { return readFile(logPath()) == log; }));
    EXPECT_FALSE(dismissMessageBox(dialog->threadId(), dialog->window(), 0ms));
}

TEST_F(DialogTest, StopKeepsListAndLogUntilTheNextStart)
{
    startLogging();
    ASSERT_TRUE(receiveUntilListHas(trackingFrame, 1));
    stopLogging();

    EXPECT_EQ(dialog->trafficList(), std::vector<std::string>{shown(trackingFrame)});
    EXPECT_EQ(readFile(logPath()), logged(trackingFrame));

    startLogging();
    EXPECT_TRUE(dialog->trafficList().empty());
    EXPECT_EQ(readFile(logPath()), "");
}

TEST_F(DialogTest, DeleteLoggingEmptiesOnlyTheListWhileIdle)
{
    dialog->addTraffic("one");
    dialog->addTraffic("two");
    writeFile(logPath(), "kept log\r\n");

    ASSERT_TRUE(dialog->click(IDC_CLEAR));
    EXPECT_TRUE(dialog->trafficList().empty());
    EXPECT_EQ(dialog->buttonText(), "Start logging");
    EXPECT_EQ(readFile(logPath()), "kept log\r\n");
}

TEST_F(DialogTest, DeleteLoggingEmptiesOnlyTheListWhileLogging)
{
    startLogging();
    ASSERT_TRUE(receiveUntilListHas(trackingFrame, 1));

    ASSERT_TRUE(dialog->click(IDC_CLEAR));
    EXPECT_TRUE(dialog->trafficList().empty());
    EXPECT_EQ(dialog->buttonText(), "Stop logging");

    // Logging goes on, into the emptied list and the untouched log.
    ASSERT_TRUE(receiveUntilListHas(nameFrame, 1));
    EXPECT_EQ(dialog->trafficList(), std::vector<std::string>{shown(nameFrame)});
    EXPECT_EQ(readFile(logPath()), logged(trackingFrame) + logged(nameFrame));
}

TEST_F(DialogTest, LineCutByAStopIsCompletedByTheBytesAfterTheNextStart)
{
    startLogging();
    const auto cut = trackingFrame.find("4279");
    farEnd->send(trackingFrame.substr(0, cut));
    // Stopped only once a tick has taken the whole first part: otherwise the
    // second start could find it still waiting on the port, and a dialog that
    // drops the unfinished line at a stop would pass.
    ASSERT_TRUE(waitUntil([&] {
        dialog->settle(); // the dialog's thread has finished its tick
        return dialog->dialog().unfinishedLineLength() == cut;
    })) << "the dialog holds "
        << dialog->dialog().unfinishedLineLength() << " bytes, not " << cut;
    stopLogging();
    EXPECT_TRUE(dialog->trafficList().empty());

    startLogging();
    ASSERT_TRUE(receiveUntilListHas(trackingFrame.substr(cut), 1));
    EXPECT_EQ(dialog->trafficList(), std::vector<std::string>{shown(trackingFrame)});
    EXPECT_EQ(readFile(logPath()), logged(trackingFrame));
}

TEST_F(DialogTest, EnterAndCommandOneAreNotHandled)
{
    // No default push button: Enter becomes IDOK, which the dialog ignores.
    EXPECT_EQ(MainDialog::dialogProc(dialog->window(), WM_COMMAND, IDOK, 0), FALSE);
    EXPECT_EQ(MainDialog::dialogProc(dialog->window(), WM_COMMAND, 0, 0), FALSE);
    EXPECT_EQ(MainDialog::dialogProc(dialog->window(), WM_COMMAND, MAKEWPARAM(IDC_PORT, CBN_SELCHANGE), 0),
              FALSE);
    EXPECT_EQ(MainDialog::dialogProc(dialog->window(), WM_LBUTTONDOWN, 0, 0), FALSE);
    EXPECT_EQ(MainDialog::dialogProc(dialog->window(), WM_TIMER, 0, 0), TRUE) << "handled, and idle: nothing";

    PostMessageA(dialog->window(), WM_KEYDOWN, VK_RETURN, 0);
    dialog->settle();
    EXPECT_FALSE(dialog->waitForEnd(300ms));
    EXPECT_EQ(dialog->buttonText(), "Start logging");
}

TEST_F(DialogTest, CommandIdAloneCountsNotTheNotificationCode)
{
    dialog->addTraffic("entry");
    SendMessageA(dialog->window(), WM_COMMAND, MAKEWPARAM(IDC_CLEAR, 7), 12345);
    EXPECT_TRUE(dialog->trafficList().empty());
}

struct Closing {
    const char* legend;
    void (*close)(RunningDialog&);
};

void PrintTo(const Closing& param, std::ostream* out)
{
    *out << param.legend;
}

class CloseTest : public DialogTest, public ::testing::WithParamInterface<Closing> {};

TEST_P(CloseTest, EndsTheDialogWithZeroAndClosesThePort)
{
    startLogging();
    GetParam().close(*dialog);
    const auto result = dialog->waitForEnd();
    ASSERT_TRUE(result) << "the dialog is still running";
    EXPECT_EQ(*result, 0);

    // Released: the port opens again, exclusively, and carries bytes. (On
    // Windows a port still held refuses this open; Wine has no such refusal,
    // so there the test shows the port works after the close.)
    struct NoBox final : serial::OpenFailureReporter {
        std::string seen;
        void report(const serial::OpenFailure& failure, const std::string& reason) override
        {
            seen = std::string(failure.title) + " " + reason;
        }
    } reporter;
    serial::SerialLink again;
    ASSERT_TRUE(again.open(port, reporter)) << "the port was not released: " << reporter.seen;
    again.sendEnableCommand();
    EXPECT_EQ(farEnd->receive(serial::enableCommand.size()), enableBytes());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CloseTest,
    ::testing::Values(
        Closing{"CloseButton", [](RunningDialog& d) { d.click(IDCANCEL); }},
        Closing{"EscapeKey",
                [](RunningDialog& d) {
                    // To the control with the keyboard focus, as a key press goes.
                    GUITHREADINFO gui{};
                    gui.cbSize = sizeof gui;
                    GetGUIThreadInfo(d.threadId(), &gui);
                    PostMessageA(gui.hwndFocus ? gui.hwndFocus : d.window(), WM_KEYDOWN, VK_ESCAPE, 0);
                }},
        Closing{"CloseBox", [](RunningDialog& d) { PostMessageA(d.window(), WM_SYSCOMMAND, SC_CLOSE, 0); }}),
    [](const auto& testInfo) { return std::string(testInfo.param.legend); });

} // namespace
} // namespace tarvo::test
