#include "run/live_sending.h"

#include "fanet/text.h"
#include "record/pipeline.h"
#include "run/exit_status.h"
#include "run/live_run.h"
#include "run/report_error.h"
#include "send/sent_record.h"
#include "serial/serial_link.h"
#include "sources/live_loop.h"

namespace tarvo::run {

// The sender's replies, taken under the lock the page's messages take.
class LiveSending::LockedReplies final : public record::RecordConsumer {
  public:
    explicit LockedReplies(LiveSending& sending)
        : sending_(sending), feed_(sending.sender_, sources::steadyNowMs)
    {
    }
    void consume(const record::Record& record) override
    {
        const std::lock_guard lock(sending_.mutex_);
        feed_.consume(record);
    }

  private:
    LiveSending& sending_;
    send::ReplyFeed feed_;
};

namespace {

traffic::SentEntry sentEntryOf(const send::Outgoing& outgoing, std::uint64_t id, record::TimeMs time,
                               std::string outcome, std::string answer)
{
    traffic::SentEntry entry;
    entry.id = id;
    entry.time = time;
    entry.what = outgoing.what;
    entry.to = outgoing.to;
    // Kept as the radio's bytes, as received text is.
    entry.text = fanet::utf8ToWindows1252(outgoing.text).value_or(std::string());
    entry.outcome = std::move(outcome);
    entry.answer = std::move(answer);
    return entry;
}

} // namespace

bool LiveSending::check(const BroadcastOptions& options, std::string& error)
{
    if (options.stationName.empty()) return true;
    const auto name = send::nameFrame(options.stationName);
    if (const auto* refusal = std::get_if<send::Refusal>(&name)) {
        error = "--station-name: " + refusal->text;
        return false;
    }
    return true;
}

void LiveSending::enable(serial::SerialLink& link)
{
    // The window's command without the CR after its LF.
    const auto* bytes = reinterpret_cast<const char*>(serial::enableCommand.data());
    link.writeCommand(std::string_view(bytes, serial::enableCommand.size() - 1));
}

std::unique_ptr<LiveSending> LiveSending::make(const BroadcastOptions& options,
                                               const std::optional<record::Station>& station,
                                               serial::SerialLink& link, LiveRun& run, std::string& error)
{
    send::StationBroadcasts::Options broadcasts;
    if (!options.stationName.empty()) {
        auto name = send::nameFrame(options.stationName);
        if (const auto* refusal = std::get_if<send::Refusal>(&name)) {
            error = "--station-name: " + refusal->text;
            return nullptr;
        }
        broadcasts.name = std::get<send::Outgoing>(std::move(name));
    }
    broadcasts.weatherFile = options.weatherFile;
    if (station) broadcasts.station = fanet::Position{station->lat_deg, station->lon_deg};
    return std::unique_ptr<LiveSending>(new LiveSending(options, link, run, std::move(broadcasts)));
}

LiveSending::LiveSending(const BroadcastOptions& options, serial::SerialLink& link, LiveRun& run,
                         send::StationBroadcasts::Options broadcasts)
    : run_(run),
      sender_(
          [&options] {
              send::Sender::Options senderOptions;
              senderOptions.maxPerMinute = options.maxSendsPerMin;
              return senderOptions;
          }(),
          [&link](std::string_view command) { return link.writeCommand(command); },
          [this, &run](const send::Event& event) {
              if (event.outcome != send::Outcome::Accepted && event.outcome != send::Outcome::Acknowledged)
                  reportError("the module did not send the " + event.outgoing->what + ": " +
                              std::string(send::outcomeName(event.outcome)) +
                              (event.detail.empty() ? "" : " (" + event.detail + ")"));
              std::string json;
              journal::appendSentJson(json, send::sentRecordOf(event), run.pipeline().clock().now());
              run.journalJson(json);
              show(sentEntryOf(*event.outgoing, event.id, run.pipeline().clock().now(),
                               std::string(send::outcomeName(event.outcome)), event.detail));
          }),
      feed_(std::make_unique<LockedReplies>(*this)), broadcasts_(std::move(broadcasts), sender_, reportError)
{
}

LiveSending::~LiveSending() = default;

void LiveSending::show(traffic::SentEntry entry)
{
    if (auto* traffic = run_.traffic()) traffic->noteSent(std::move(entry));
}

http::SendOutcome LiveSending::submit(const http::SendRequest& request)
{
    auto frame = send::messageFrame(request.text, request.to, request.ack);
    if (const auto* refusal = std::get_if<send::Refusal>(&frame)) return {std::nullopt, refusal->text};
    auto outgoing = std::get<send::Outgoing>(std::move(frame));
    const std::lock_guard lock(mutex_);
    // The time is the loop's to give, when it shows the news.
    traffic::SentEntry queued = sentEntryOf(outgoing, 0, 0, "queued", {});
    const auto id = sender_.enqueue(std::move(outgoing));
    if (!id) return {};
    queued.id = *id;
    queuedNews_.push_back(std::move(queued));
    return {id, {}};
}

void LiveSending::attach(record::Pipeline& pipeline, sources::LiveLoop& loop)
{
    pipeline.add(*feed_);
    loop.everyTick([this](sources::SteadyMs now) {
        const std::lock_guard lock(mutex_);
        // The page's news first, under the same lock as the sender's tick:
        // "queued" never follows the frame's outcome.
        for (auto& entry : queuedNews_) {
            entry.time = run_.pipeline().clock().now();
            show(std::move(entry));
        }
        queuedNews_.clear();
        broadcasts_.tick(now);
        sender_.tick(now);
    });
}

} // namespace tarvo::run
