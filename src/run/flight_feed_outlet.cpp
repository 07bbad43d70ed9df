#include <memory>
#include <optional>
#include <string>

#include "flightapps/flight_feed.h"
#include "flightapps/gpsd_client.h"
#include "flightapps/tcp_feed.h"
#include "flightapps/udp_sender.h"
#include "health/station_status.h"
#include "http/listen_address.h"
#include "net/address.h"
#include "record/pipeline.h"
#include "run/outlets.h"

namespace tarvo::run {

namespace {

// The station's own position where it stands still: on the ground, not
// moving. Without its altitude the relative heights stay empty rather than
// guessed.
flightapps::OwnPosition standing(const record::Station& station)
{
    flightapps::OwnPosition own;
    own.lat_deg = station.lat_deg;
    own.lon_deg = station.lon_deg;
    own.alt_m = station.alt_m;
    own.speed_ms = 0;
    own.climb_ms = 0;
    return own;
}

health::StationStatus::FlightFeed countsOf(std::string feed, const flightapps::FeedCounters& c)
{
    return {std::move(feed), c.clients, c.connections, c.refused,
            c.dropped,       c.sent,    c.bytesSent,   c.sendErrors};
}

// --nmea, --fanet-lines, --gdl90: traffic for the flight apps, read once a
// second from the run's traffic state; the own position from --station or,
// for a station that moves, from gpsd, taken each tick.
class FlightFeedOutlet final : public Outlet, private record::RecordConsumer {
  public:
    explicit FlightFeedOutlet(const LiveOptions& options) : options_(options) {}

    bool start(RunParts& parts, OutletError& error)
    {
        flightapps::FlightFeedOutputs outputs;
        if (options_.nmea) {
            nmea_ = listen("--nmea", *options_.nmea, error);
            if (!nmea_) return false;
            outputs.nmea = [feed = nmea_.get()](std::shared_ptr<const std::string> bytes, std::size_t units) {
                feed->publish(std::move(bytes), units);
            };
        }
        if (options_.fanetLines) {
            fanetLines_ = listen("--fanet-lines", *options_.fanetLines, error);
            if (!fanetLines_) return false;
            outputs.fanetLines = [feed = fanetLines_.get()](std::shared_ptr<const std::string> bytes,
                                                            std::size_t units) {
                feed->publish(std::move(bytes), units);
            };
        }
        if (options_.gdl90) {
            gdl90_ = std::make_unique<flightapps::UdpSender>();
            flightapps::UdpSenderOptions udp;
            udp.host = options_.gdl90->host;
            udp.port = options_.gdl90->port;
            if (!gdl90_->start(udp, error.text)) return false;
            outputs.gdl90 = [sender = gdl90_.get()](const std::vector<flightapps::gdl90::Bytes>& datagrams) {
                sender->send(datagrams);
            };
        }
        if (options_.gpsd) {
            gpsd_ = std::make_unique<flightapps::GpsdClient>();
            flightapps::GpsdClientOptions gps;
            gps.host = options_.gpsd->host;
            gps.port = options_.gpsd->port;
            gpsd_->start(gps);
        }
        flightapps::FlightFeedOptions feedOptions;
        // Apps see only the present: a backlog is not sent, nor what was heard in it.
        feedOptions.caughtUp = parts.start == Start::Live;
        feed_ = std::make_unique<flightapps::FlightFeed>(*parts.traffic, std::move(outputs), feedOptions);
        if (!gpsd_ && options_.station) feed_->setOwnPosition(standing(*options_.station));
        parts.pipeline.add(*this);
        return true;
    }

    void stop() override
    {
        stopped_ = true;
        if (nmea_) nmea_->stop();
        if (fanetLines_) fanetLines_->stop();
        if (gpsd_) gpsd_->stop();
    }

    void report(health::StationStatus& out) const override
    {
        if (nmea_) out.flightFeeds.push_back(countsOf("nmea", nmea_->counters()));
        if (fanetLines_) out.flightFeeds.push_back(countsOf("fanet_lines", fanetLines_->counters()));
        if (gdl90_) out.flightFeeds.push_back(countsOf("gdl90", gdl90_->counters()));
        if (gpsd_) {
            const flightapps::GpsdCounters c = gpsd_->counters();
            out.gpsd =
                health::StationStatus::Gpsd{gpsd_->latest().has_value(), c.connected, c.connects, c.reports};
        }
    }

    void describe(StartLine& line) const override
    {
        if (nmea_)
            line.feeds.push_back("NMEA at " + net::formatAddress(options_.nmea->address, nmea_->port()));
        if (fanetLines_)
            line.feeds.push_back("FANET lines at " +
                                 net::formatAddress(options_.fanetLines->address, fanetLines_->port()));
        if (gdl90_)
            line.feeds.push_back("GDL90 to " +
                                 net::formatAddress(options_.gdl90->host, options_.gdl90->port));
        if (gpsd_)
            line.feeds.back() +=
                ", own position from gpsd at " + net::formatAddress(options_.gpsd->host, options_.gpsd->port);
    }

  private:
    static std::unique_ptr<flightapps::TcpFeed> listen(const char* what, const http::ListenAddress& address,
                                                       OutletError& error)
    {
        auto feed = std::make_unique<flightapps::TcpFeed>();
        flightapps::TcpFeedOptions tcp;
        tcp.what = what;
        tcp.address = address.address;
        tcp.port = address.port;
        if (!feed->start(tcp, error.text)) return nullptr;
        return feed;
    }

    void consume(const record::Record& record) override
    {
        if (!stopped_) feed_->consume(record);
    }
    void tick(record::TimeMs now) override
    {
        if (stopped_) return;
        if (gpsd_) feed_->setOwnPosition(gpsd_->latest());
        feed_->tick(now);
    }
    void caughtUp() override { feed_->caughtUp(); }

    const LiveOptions& options_;
    std::unique_ptr<flightapps::TcpFeed> nmea_;
    std::unique_ptr<flightapps::TcpFeed> fanetLines_;
    std::unique_ptr<flightapps::UdpSender> gdl90_;
    std::unique_ptr<flightapps::GpsdClient> gpsd_;
    std::unique_ptr<flightapps::FlightFeed> feed_;
    bool stopped_ = false;
};

} // namespace

std::unique_ptr<Outlet> makeFlightFeedOutlet(RunParts& parts, OutletError& error)
{
    const LiveOptions& options = parts.options;
    if (options.gpsd && !options.nmea && !options.gdl90) {
        // The own position places traffic for those two feeds only: alone it
        // would be a connection to gpsd that nothing reads.
        error.text =
            "--gpsd gives the own position to --nmea and --gdl90: give one of them, or leave --gpsd out";
        error.usage = true;
        return nullptr;
    }
    if ((options.nmea || options.gdl90) && !options.station && !options.gpsd) {
        error.text =
            std::string(options.nmea ? "--nmea" : "--gdl90") +
            " needs the own position to place the traffic: --station LAT,LON[,ALT_M] where the station "
            "stands still, or --gpsd where it moves";
        error.usage = true;
        return nullptr;
    }
    auto outlet = std::make_unique<FlightFeedOutlet>(options);
    if (!outlet->start(parts, error)) return nullptr;
    return outlet;
}

} // namespace tarvo::run
