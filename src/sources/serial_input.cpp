#include "sources/serial_input.h"

#include <cstdio>
#include <string>

namespace tarvo::sources {

namespace {

// The serial link as the assembler's byte source, remembering a failed
// read: the assembler takes it like an empty queue and ends its tick, and
// the input then knows that the receiver is gone.
class FailureNoticingSource final : public receive::ByteSource {
  public:
    explicit FailureNoticingSource(serial::SerialLink& link) : link_(link) {}

    bool readByte(std::uint8_t& byte) override
    {
        switch (link_.readByteOrFailure(byte)) {
        case serial::SerialLink::ReadResult::Byte:
            received = true;
            return true;
        case serial::SerialLink::ReadResult::NothingWaiting:
            return false;
        case serial::SerialLink::ReadResult::Failed:
            break;
        }
        failed = true;
        return false;
    }

    bool failed = false;
    bool received = false;

  private:
    serial::SerialLink& link_;
};

// Retries while the receiver is unplugged fail quietly: the user has been
// told once.
class QuietReporter final : public serial::OpenFailureReporter {
  public:
    void report(const serial::OpenFailure&, const std::string&) override {}
};

} // namespace

SerialInput::SerialInput(serial::SerialLink& link, std::string port, receive::LineAssembler& assembler,
                         display::DisplaySink& display, Report report)
    : link_(link), port_(std::move(port)), assembler_(assembler), display_(display),
      report_(std::move(report))
{
    assembler_.addObserver(display_);
}

SerialInput::~SerialInput()
{
    assembler_.removeObserver(display_);
}

void SerialInput::receive(SteadyMs now)
{
    FailureNoticingSource source(link_);
    assembler_.receiveTick(source);
    if (source.received || !lastByte_) lastByte_ = now;
    if (!source.failed) {
        if (silenceMs_ > 0 && now - *lastByte_ >= silenceMs_) reopenAfterSilence(now);
        return;
    }
    lastByte_.reset();
    ++lost_;
    link_.close();
    report_(port_ + ": the receiver is gone; trying to reopen the port every second");
    nextReopen_ = now + reopenMs;
}

void SerialInput::reopenAfterSilence(SteadyMs now)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(now - *lastByte_) / 1000);
    link_.close();
    lastByte_.reset();
    ++silenceReopens_;
    QuietReporter quiet;
    if (!link_.open(port_, quiet)) {
        // Gone while it was silent: waited for as an unplugged one is.
        report_(port_ + ": nothing received for " + seconds +
                " s and the port does not open again; trying every second");
        nextReopen_ = now + reopenMs;
        return;
    }
    report_(port_ + ": nothing received for " + seconds + " s; the port was opened again");
    sendEnable();
    lastByte_ = now;
}

void SerialInput::sendEnable()
{
    if (enable_) {
        enable_();
    } else {
        link_.sendEnableCommand();
    }
}

void SerialInput::awaitReceiver()
{
    neverOpen_ = true;
    nextReopen_ = 0;
    report_(port_ + ": not there yet; waiting for the receiver, trying the port every second");
}

LiveInput::Poll SerialInput::poll(SteadyMs now)
{
    if (link_.isOpen()) {
        receive(now);
    } else if (now >= nextReopen_) {
        QuietReporter quiet;
        if (link_.open(port_, quiet)) {
            report_(port_ + (neverOpen_ ? ": the receiver is there" : ": the receiver is back"));
            neverOpen_ = false;
            sendEnable();
            receive(now);
        } else {
            nextReopen_ += reopenMs;
            if (nextReopen_ <= now) nextReopen_ = now + reopenMs;
        }
    }
    return {};
}

void SerialInput::finish()
{
    if (!link_.isOpen()) return;
    FailureNoticingSource source(link_);
    assembler_.receiveTick(source);
    link_.close();
}

} // namespace tarvo::sources
