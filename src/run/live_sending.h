#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http/send_gate.h"

#include "send/reply_feed.h"
#include "send/sender.h"
#include "send/station_broadcasts.h"
#include "site/station.h"
#include "traffic/traffic_state.h"

namespace tarvo::serial {
class SerialLink;
}
namespace tarvo::record {
class Pipeline;
}
namespace tarvo::sources {
class LiveLoop;
}

namespace tarvo::run {

class LiveRun;

// What a monitor broadcasts through its module (docs/send.md).
struct BroadcastOptions {
    std::string stationName;
    std::string weatherFile;
    int maxSendsPerMin = 10;
    bool httpSend = false; // the map's page may send messages (needs --http)
    std::string tokenFile; // where its token is written; empty: the default
    bool any() const { return !stationName.empty() || !weatherFile.empty() || httpSend; }
};

// A monitor's sending: the sender on its port, fed the replies by the
// pipeline and ticked by the live loop, the station's broadcasts, and a
// "sent" record in the journal for each answer.
class LiveSending {
  public:
    // nullptr with `error` set when the options cannot be sent (a name that
    // Windows-1252 cannot hold or the module would refuse).
    static std::unique_ptr<LiveSending> make(const BroadcastOptions& options,
                                             const std::optional<record::Station>& station,
                                             serial::SerialLink& link, LiveRun& run, std::string& error);

    // Whether the options can be sent, before anything opens; if not,
    // `error` says why.
    static bool check(const BroadcastOptions& options, std::string& error);

    // The command that switches the radio on, with LF alone (a CR would
    // spoil the next command); also when the receiver is back.
    static void enable(serial::SerialLink& link);

    ~LiveSending();
    LiveSending(const LiveSending&) = delete;
    LiveSending& operator=(const LiveSending&) = delete;

    void attach(record::Pipeline& pipeline, sources::LiveLoop& loop);

    // A message from the map's page, on the server's thread: queued with
    // the broadcasts, under the same cap, or refused with the reason.
    http::SendOutcome submit(const http::SendRequest& request);

  private:
    class LockedReplies;

    LiveSending(const BroadcastOptions& options, serial::SerialLink& link, LiveRun& run,
                send::StationBroadcasts::Options broadcasts);

    // Shown in the run's traffic state (the table, the map), on the loop.
    void show(traffic::SentEntry entry);

    LiveRun& run_;
    // The sender is the receive loop's, but the page's messages join its
    // queue from the server's thread: every use holds this.
    std::mutex mutex_;
    send::Sender sender_;
    std::unique_ptr<LockedReplies> feed_;
    send::StationBroadcasts broadcasts_;
    std::vector<traffic::SentEntry> queuedNews_; // from the server's thread, under mutex_
};

} // namespace tarvo::run
