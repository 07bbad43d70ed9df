/*
 * Starts the live map's HTTP server for a run and links it to the rest of the run. start builds
 * the server's options from the run's parts. It adds the store's history routes when the run keeps
 * a store, and a send handler with a fresh token when the run has one. It then hands the server
 * and the traffic state to a MapFeed that the pipeline updates. stop drops the feed and ends the
 * history's reader. release then drops the server and deletes the token file if this run wrote
 * one.
 */
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "http/listen_address.h"
#include "http/map_feed.h"
#include "http/server.h"
#include "net/address.h"
#include "os/private_file.h"
#include "os/utf8_path.h"
#include "record/pipeline.h"
#include "run/map_history.h"
#include "run/outlets.h"
#include "run/report_error.h"

namespace tarvo::run {

namespace {

// --http: the live map, served to browsers, fed from the traffic state;
// with a send handler the page may send messages, with a token.
class MapOutlet final : public Outlet {
  public:
    // Kept from the options at construction so that describe and address can use it; start reads
    // the same options again for the server.
    explicit MapOutlet(const LiveOptions& options) : address_(options.http->address) {}

    bool start(RunParts& parts, std::string& error)
    {
        http::ServerOptions serverOptions;
        serverOptions.address = parts.options.http->address;
        serverOptions.port = parts.options.http->port;
        serverOptions.hostNames = parts.options.httpHosts;
        serverOptions.notice = reportError;
        std::string token;
        // With a send handler the server gets both the handler and the token. The token is only
        // written to its file after the server has started, because the default file name is built
        // from the server's port.
        const bool sending = static_cast<bool>(parts.sendHandler);
        if (sending) {
            token = http::makeSendToken();
            serverOptions.send = parts.sendHandler;
            serverOptions.sendToken = token;
        }
        // nullptr with an empty error means the run keeps no store, and the map runs without
        // history routes; nullptr with an error means the store would not open, and the start
        // fails.
        history_ = makeMapHistory(parts.options, error);
        if (!history_ && !error.empty()) return false;
        // The handler captures the history object, so history_ must outlive the server that calls
        // it.
        if (history_) serverOptions.history = history_->handler();
        server_ = std::make_unique<http::Server>();
        if (!server_->start(serverOptions, error)) return false;
        if (!http::isLoopback(address_))
            std::cerr << "tarvo-cli: warning: the live map is open to every machine that reaches " << address_
                      << "; it has no password\n";
        // A failed token write fails the start even though the server is already running; release
        // still drops the server.
        if (sending && !writeToken(token, parts.tokenFile, error)) return false;
        // The feed is published once before it joins the pipeline, which then updates it with each
        // record.
        feed_ = std::make_unique<http::MapFeed>(*server_, *parts.traffic);
        feed_->setSending(sending);
        feed_->publish();
        parts.pipeline.add(*feed_);
        // Only a borrowed pointer: the server stays owned here until release.
        parts.server = server_.get();
        std::cerr << "tarvo-cli: live map at " << address() << std::endl;
        return true;
    }

    void stop() override
    {
        // The feed goes first. The history's reader is ended next, and any requests still queued
        // get a 503. The server itself is kept until release.
        feed_.reset();
        if (history_) history_->stop();
    }
    void release() override
    {
        server_.reset();
        // Only a file this run wrote is removed; a token file that was named but never written is
        // left alone.
        if (tokenWritten_) {
            // The token is worth nothing once the run ends; the file goes too.
            std::error_code ec;
            // Failures go into ec and are dropped, so a file that cannot be removed stays without
            // any message.
            const std::filesystem::path file = os::pathFromUtf8(tokenFile_, ec);
            if (!ec) std::filesystem::remove(file, ec);
            tokenWritten_ = false;
        }
    }
    void describe(StartLine& line) const override { line.map = "map at " + address(); }

  private:
    // http://HOST:PORT/
    std::string address() const { return "http://" + net::formatAddress(address_, server_->port()) + "/"; }

    bool writeToken(const std::string& token, const std::string& tokenFile, std::string& error)
    {
        // Set before the write is tried, so the name is known even when no default has to be
        // built.
        tokenFile_ = tokenFile;
        if (tokenFile_.empty()) {
            // A folder of the user's own where there is one (systemd's runtime
            // folder); the port tells runs on one machine apart.
            const char* runtime = std::getenv("XDG_RUNTIME_DIR");
            std::error_code ec;
            // The folder is XDG_RUNTIME_DIR when it is set and not empty, else the temporary
            // folder, else the current folder when that lookup fails. With port 8080 the file is
            // tarvo-send-8080.token.
            std::filesystem::path folder = runtime != nullptr && *runtime != '\0'
                                               ? std::filesystem::path(runtime)
                                               : std::filesystem::temp_directory_path(ec);
            if (ec) folder = ".";
            tokenFile_ =
                os::utf8FromPath(folder / ("tarvo-send-" + std::to_string(server_->port()) + ".token"));
        }
        if (!os::writePrivateFile(tokenFile_, token + "\n", error)) {
            error = "--http-send: " + error;
            return false;
        }
        // Set only after a successful write, so release never deletes a file this run did not
        // create.
        tokenWritten_ = true;
        std::cerr << "tarvo-cli: the map's page may send messages with the token " << token << " (also in "
                  << tokenFile_ << ")" << std::endl;
        if (!http::isLoopback(address_))
            std::cerr << "tarvo-cli: warning: anyone who reaches " << address_
                      << " and has the token can transmit through this station's radio\n";
        return true;
    }

    std::string address_;
    // Declared before the server, so it goes after it: the server's thread
    // calls its handler until the server stops.
    std::unique_ptr<MapHistory> history_;
    std::unique_ptr<http::Server> server_;
    std::unique_ptr<http::MapFeed> feed_;
    std::string tokenFile_;
    bool tokenWritten_ = false;
};

} // namespace

// On a failed start the partly started outlet is destroyed here, and the error's text says why.
std::unique_ptr<Outlet> makeMapOutlet(RunParts& parts, OutletError& error)
{
    auto outlet = std::make_unique<MapOutlet>(parts.options);
    if (!outlet->start(parts, error.text)) return nullptr;
    return outlet;
}

} // namespace tarvo::run
