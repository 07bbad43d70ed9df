#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mqtt/broker_url.h"
#include "mqtt/credentials.h"
#include "net/outbound_link.h"

struct mosquitto;
struct mosquitto_message;

namespace tarvo::mqtt {

struct SessionSettings {
    BrokerUrl broker;
    std::string clientId;
    std::optional<Credentials> credentials;
    std::string
        caFile; // mqtts: the authority the broker's certificate is checked against; empty: the system's
    bool cleanSession = true; // false: the broker keeps subscriptions and QoS 1 messages across a reconnect
    std::string willTopic;    // empty: no last will
    std::string willPayload;  // retained, QoS 1
    int keepaliveS = 20;      // a broker silent for 1.5 times this is gone
    int reconnectFirstMs = 1000;   // pause after the first failure, doubled each time
    int reconnectMaxMs = 60000;    // up to this
    double reconnectJitter = 0.25; // up to this share of a pause taken off at random
    int connectTimeoutMs = 15000;

    net::BackoffSettings reconnect() const { return {reconnectFirstMs, reconnectMaxMs, reconnectJitter}; }
};

// One connection to a broker through libmosquitto, as a transport that an
// net::OutboundLink keeps up: connect, serve, and after a failure or a cut
// the link's pause and a new attempt, until the link stops. Every call into
// libmosquitto is made on the link's thread, so the library needs no locks
// of its own.
class Session final : public net::LinkTransport {
  public:
    // What the owner does on the link's thread.
    class Handler {
      public:
        virtual ~Handler() = default;
        // The broker took the connection (again): subscribe, publish the status.
        virtual void connected(Session&) {}
        // Called between network rounds while connected (about every 20 ms
        // when idle): publish what waits.
        virtual void serve(Session&) {}
        virtual void published(int /*mid*/) {}
        virtual void subscribed(int /*mid*/) {}
        // `retained`: the broker kept it from before (a subscription's first
        // delivery), it was not published just now.
        virtual void message(std::string_view /*topic*/, std::string_view /*payload*/, bool /*retained*/) {}
        // The connection ended or failed: what libmosquitto had not sent yet
        // goes again after the next connect.
        virtual void disconnected() {}
        // The link stops while connected: send what must still go out,
        // calling session.round() until done or the owner's grace has passed.
        virtual void finishing(Session&) {}
    };
    using Log = std::function<void(std::string_view)>;

    // `handler` is called on the link's thread.
    Session(SessionSettings settings, Handler& handler, Log log);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Checks what can be checked before connecting (the CA file, the
    // client id); false with `error` saying what is wrong.
    bool prepare(std::string& error);

    // One connection from its attempt to its end (net::LinkTransport).
    void connection(net::OutboundLink& link) override;

    // On the link's thread. True when libmosquitto has the message: sent,
    // or kept to be sent after the next connect (also when the write failed
    // because the connection has just gone); then `mid` is its id, which
    // Handler::published() gives back once the broker has acknowledged it.
    // False when the library refused it: it will never be sent.
    bool publish(std::string_view topic, std::string_view payload, bool retain, int& mid);
    // False when libmosquitto refused; `mid` comes back in Handler::subscribed().
    bool subscribe(std::string_view topic, int& mid);
    // One network round of up to `timeoutMs`; false once the connection is gone.
    bool round(int timeoutMs);
    bool connected() const { return state_ == State::Connected; }
    // The broker said at this connect that it kept the session from before
    // (cleanSession false): its subscriptions stand.
    bool sessionPresent() const { return sessionPresent_; }
    const SessionSettings& settings() const { return settings_; }
    // Says `text` where the session's events go.
    void log(std::string_view text) const { log_(text); }

  private:
    enum class State { Idle, Connecting, Connected, Refused };
    static void onConnect(mosquitto*, void* self, int rc, int flags);
    static void onPublish(mosquitto*, void* self, int mid);
    static void onSubscribe(mosquitto*, void* self, int mid, int count, const int* granted);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message);

    const SessionSettings settings_;
    const Log log_;
    const std::string where_; // the broker's URL, for messages
    mosquitto* handle_ = nullptr;
    Handler& handler_;
    net::OutboundLink* link_ = nullptr; // during a connection
    State state_ = State::Idle;
    int refusal_ = 0;
    bool sessionPresent_ = false;
    std::string lastError_; // libmosquitto's last error line, which says why TLS failed
};

} // namespace tarvo::mqtt
