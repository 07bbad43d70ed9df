#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "display/display_line.h"
#include "display/display_observer.h"
#include "receive/line_assembler.h"
#include "serial/serial_link.h"
#include "sources/live_loop.h"

namespace tarvo::sources {

// The receiver on a serial port as a live input: each poll takes what it has
// sent into the assembler (the log first). A receiver that is unplugged is
// reported once; the port is then tried again every second, and when it is
// back that is said too and the enable command sent again. An unfinished
// line is kept across the gap, as across a stop and start in the window.
// A receiver that stays open but sends nothing for the silence time (a stuck
// USB module) is closed and opened again at once, with a line in the report.
class SerialInput final : public LiveInput {
  public:
    static constexpr SteadyMs reopenMs = 1000;
    // Gets one message at a time, without the program's name or a line end.
    using Report = std::function<void(const std::string&)>;

    // `link` is open, the enable command sent; or closed, and awaitReceiver
    // is called before the first poll. While it lives, the display lines of
    // the assembler's lines reach `display`, after the observers added
    // before it (the pipeline).
    SerialInput(serial::SerialLink& link, std::string port, receive::LineAssembler& assembler,
                display::DisplaySink& display, Report report);
    ~SerialInput() override;
    SerialInput(const SerialInput&) = delete;
    SerialInput& operator=(const SerialInput&) = delete;

    // How the enable command is sent again when the receiver is back:
    // serial::SerialLink::sendEnableCommand unless set.
    void setEnable(std::function<void()> enable) { enable_ = std::move(enable); }
    // 0 (the default): silence is waited out however long it lasts.
    void setSilenceReopen(SteadyMs silenceMs) { silenceMs_ = silenceMs; }

    // The port was not there at the start: said once; it is tried every
    // second from the first poll, and its coming said too.
    void awaitReceiver();

    Poll poll(SteadyMs now) override;
    // For the station's status.
    bool portOpen() const { return link_.isOpen(); }
    const std::string& port() const { return port_; }
    std::uint64_t lost() const { return lost_; }
    std::uint64_t silenceReopens() const { return silenceReopens_; }

    // What has arrived by now still reaches the log; the port is closed.
    void finish() override;

  private:
    void sendEnable();
    void receive(SteadyMs now);
    void reopenAfterSilence(SteadyMs now);

    serial::SerialLink& link_;
    std::string port_;
    receive::LineAssembler& assembler_;
    display::DisplayObserver display_;
    Report report_;
    SteadyMs nextReopen_ = 0;
    std::function<void()> enable_;
    SteadyMs silenceMs_ = 0;
    std::uint64_t lost_ = 0;
    std::uint64_t silenceReopens_ = 0;
    std::optional<SteadyMs> lastByte_; // or since the port was opened
    bool neverOpen_ = false;           // waited for since the start
};

} // namespace tarvo::sources
