#include "tarvo-cli/options.h"

#include <CLI/CLI.hpp>

#include <charconv>

#include "config/config_file.h"
#include "http/host_check.h"
#include "net/address.h"
#include "ogn/passcode.h"
#include "ogn/uplink.h"

namespace tarvo::cli {

namespace {

void addOgnOptions(CLI::App& command, run::LiveOptions& options)
{
    CLI::Option* ogn =
        command
            .add_option_function<std::string>(
                "--ogn",
                [&options](const std::string& call) {
                    if (!ogn::isValidCallsign(call))
                        throw CLI::ValidationError("--ogn", "the callsign '" + call +
                                                                "' is not 3 to 9 letters and digits");
                    options.ognCallsign = call;
                },
                "Feed the Open Glider Network as receiving station CALLSIGN (needs --station)")
            ->type_name("CALLSIGN");
    ogn->needs(command.get_option("--station"));
    command
        .add_option_function<std::string>(
            "--aprs-server",
            [&options](const std::string& text) {
                std::string error;
                options.aprsServer = net::parseHostPort(text, {"HOST:PORT", {}, 1}, error);
                if (!options.aprsServer) throw CLI::ValidationError("--aprs-server", error);
            },
            "The APRS-IS server the OGN uplink connects to (default " + ogn::defaultServer() + ")")
        ->type_name("HOST:PORT");
    command
        .add_option("--ogn-interval", options.ognIntervalS,
                    "Send a position of the same aircraft at most once in SECONDS")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.0, 3600.0))
        ->capture_default_str();
    command.add_flag("--ogn-verbose", options.ognVerbose,
                     "Show the uplink's server lines and counts on standard error");
    // For tests: reconnect pause (first, max), silence and beacon periods in ms.
    command.add_option("--ogn-timing", options.ognTimingMs)
        ->delimiter(',')
        ->expected(4)
        ->check(CLI::Range(1, 3600000))
        ->group("");
}

void addFlightAppOptions(CLI::App& command, run::LiveOptions& options)
{
    const auto listen = [&command](const char* name, std::optional<http::ListenAddress>& into,
                                   const char* help) {
        command
            .add_option_function<std::string>(
                name,
                [name, &into](const std::string& text) {
                    std::string error;
                    into = http::parseListenAddress(text, error);
                    if (!into) throw CLI::ValidationError(name, error);
                },
                help)
            ->type_name("[ADDRESS:]PORT");
    };
    listen("--nmea", options.nmea,
           "Serve traffic to flight apps as FLARM NMEA over TCP on this port (127.0.0.1 unless an address is "
           "given; XCSoar 4353, SkyDemon 2000); needs --station or --gpsd");
    listen("--fanet-lines", options.fanetLines,
           "Serve the module's #FNF lines as received over TCP on this port (127.0.0.1 unless an address is "
           "given), for LK8000's FANET driver and XC Guide");
    const auto sendTo = [&command](const char* name, std::optional<net::HostPort>& into,
                                   net::HostPortForm form, const char* help) {
        return command
            .add_option_function<std::string>(
                name,
                [name, form, &into](const std::string& text) {
                    std::string error;
                    into = net::parseHostPort(text, form, error);
                    if (!into) throw CLI::ValidationError(name, error);
                },
                help)
            ->type_name(std::string(form.name));
    };
    sendTo(
        "--gdl90", options.gdl90, {"HOST[:PORT]", {}, 1, 4000},
        "Send traffic to EFBs as GDL90 over UDP to HOST (port 4000 unless given; a LAN's broadcast address "
        "is allowed); needs --station or --gpsd");
    // Alone, gpsd's own address on this machine.
    sendTo("--gpsd", options.gpsd, {"HOST[:PORT]", {}, 1, 2947},
           "Take the own position of the NMEA and GDL90 feeds from gpsd (127.0.0.1:2947 unless given), for a "
           "station that moves; needs --nmea or --gdl90")
        ->expected(0, 1)
        ->default_str("127.0.0.1:2947");
}

} // namespace

void addLiveOptions(CLI::App& command, run::LiveOptions& options, bool publishMqtt)
{
    config::addConfigOption(
        command, [&options](const std::string& path, const std::vector<std::string>& sections) {
            for (const std::string& section : sections) {
                if (section != "weather") continue;
                if (const std::string refused = run::checkWeatherAvailable(); !refused.empty())
                    throw config::SettingsFileError(path + ": [weather]: " + refused);
                options.weatherConfig = path;
            }
        });
    addBytesFlag(command, options.bytes);
    command
        .add_option_function<std::string>(
            "--station",
            [&options](const std::string& text) {
                std::string error;
                options.station = record::parseStation(text, error);
                if (!options.station) throw CLI::ValidationError("--station", error);
            },
            "Where the receiver stands, in decimal degrees (and metres): distances, bearings, OGN position")
        ->type_name("LAT,LON[,ALT_M]");
    command.add_flag("--table", options.table,
                     "Show a full-screen table of the traffic instead of the text output, redrawn every "
                     "second (q quits, a acknowledges the top call for help); the log goes on being written");
    command
        .add_option("--aircraft-ttl", options.aircraftTtlMin,
                    "Forget aircraft and people on the ground not heard for this many minutes")
        ->type_name("MINUTES")
        ->check(CLI::Range(0.1, 24.0 * 60))
        ->capture_default_str();
    command
        .add_option("--station-ttl", options.stationTtlMin,
                    "Forget ground and weather stations not heard for this many minutes")
        ->type_name("MINUTES")
        ->check(CLI::Range(0.1, 24.0 * 60))
        ->capture_default_str();
    addFormatOption(command, options.format,
                    "Standard output: the display lines (text) or one JSON object per received '#' line "
                    "(json, see docs/json.md)");
    addJournalOption(command, options.journalPath,
                     "Append every received '#' line as a JSON record with its time to FILE, line by line; "
                     "never emptied");
    command
        .add_option(
            "--journal-dir", options.journalDir,
            "Write the journal as one file per UTC day, DIR/YYYY-MM-DD.jsonl, switched at midnight by "
            "the record's time")
        ->type_name("DIR")
        ->excludes("--journal");
    command
        .add_option("--keep-days", options.keepDays,
                    "Remove daily journals and logs older than N days (never today's or yesterday's)")
        ->type_name("N")
        ->check(CLI::Range(1, 100000));
    command
        .add_option_function<std::string>(
            "--http",
            [&options](const std::string& text) {
                std::string error;
                options.http = http::parseListenAddress(text, error);
                if (!options.http) throw CLI::ValidationError("--http", error);
            },
            "Serve a live map of the traffic to browsers on this port (127.0.0.1 unless an address is "
            "given; 0 picks a free port)")
        ->type_name("[ADDRESS:]PORT");
    command
        .add_option_function<std::vector<std::string>>(
            "--http-host",
            [&options](const std::vector<std::string>& names) {
                for (const std::string& name : names) {
                    // A name alone: the port is the one listened on.
                    auto host = http::parseHostName(name);
                    if (!host) throw CLI::ValidationError("--http-host", "'" + name + "' is no host name");
                    options.httpHosts.push_back(std::move(*host));
                }
            },
            "A name the live map is reached by, besides 127.0.0.1, localhost, [::1] and its address "
            "(repeatable); requests naming any other host are refused")
        ->type_name("NAME")
        ->needs(command.get_option("--http"));
    command
        .add_option("--status-file", options.statusFile,
                    "Keep what /api/status says in FILE, replaced whole every second and removed at the end, "
                    "for 'tarvo-cli status' (no --http needed)")
        ->type_name("FILE");
    command
        .add_option("--store", options.storePath,
                    "Keep every record in the history store FILE (SQLite; made when missing) or "
                    "postgresql://URL, for the logbook, IGC files and coverage (docs/store.md)")
        ->type_name("FILE|URL");
    command
        .add_option("--store-keep-days", options.storeKeepDays,
                    "Remove the store's records older than N days, at the start and every hour")
        ->type_name("N")
        ->check(CLI::Range(1, 100000))
        ->needs(command.get_option("--store"));
    command
        .add_option("--store-max-mb", options.storeMaxMb,
                    "Let a SQLite store's file grow to N MB at most (an SD card's room); past it records "
                    "wait as on a full disk until --store-keep-days makes room")
        ->type_name("N")
        ->check(CLI::Range(1, 10000000))
        ->needs(command.get_option("--store"));
    addOgnOptions(command, options);
    addFlightAppOptions(command, options);
    // For tests: one report per station and service this often (ms), not each service's own pace.
    command.add_option("--weather-timing", options.weatherTimingMs)
        ->expected(1)
        ->check(CLI::Range(1, 3600000))
        ->group("");
    if (publishMqtt) addMqttOptions(command, options.mqtt, false);
}

} // namespace tarvo::cli
