#include "mqtt/session.h"

#include <mosquitto.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace tarvo::mqtt {

namespace {

using Steady = std::chrono::steady_clock;

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

} // namespace

Session::Session(SessionSettings settings, Handler& handler, Log log)
    : settings_(std::move(settings)), log_(std::move(log)), where_(formatBrokerUrl(settings_.broker)),
      handler_(handler)
{
    initLibrary();
}

Session::~Session()
{
    if (handle_ != nullptr) mosquitto_destroy(handle_);
}

bool Session::prepare(std::string& error)
{
    handle_ = mosquitto_new(settings_.clientId.c_str(), settings_.cleanSession, this);
    if (handle_ == nullptr) {
        error = std::string("cannot make an MQTT client: ") + std::strerror(errno);
        return false;
    }
    mosquitto_int_option(handle_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_with_flags_callback_set(handle_, onConnect);
    mosquitto_publish_callback_set(handle_, onPublish);
    mosquitto_subscribe_callback_set(handle_, onSubscribe);
    mosquitto_message_callback_set(handle_, onMessage);
    // The library says why TLS failed only in its log.
    mosquitto_log_callback_set(handle_, [](mosquitto*, void* self, int level, const char* text) {
        if ((level & MOSQ_LOG_ERR) != 0 && text != nullptr) static_cast<Session*>(self)->lastError_ = text;
    });
    if (settings_.credentials &&
        mosquitto_username_pw_set(handle_, settings_.credentials->user.c_str(),
                                  settings_.credentials->password.c_str()) != MOSQ_ERR_SUCCESS) {
        error = "the MQTT user name or password is not valid UTF-8 or too long";
        return false;
    }
    if (!settings_.willTopic.empty() &&
        mosquitto_will_set(handle_, settings_.willTopic.c_str(),
                           static_cast<int>(settings_.willPayload.size()), settings_.willPayload.data(), 1,
                           true) != MOSQ_ERR_SUCCESS) {
        error = "cannot set the MQTT last will";
        return false;
    }
    if (settings_.broker.tls) {
        const int rc = settings_.caFile.empty() ? mosquitto_int_option(handle_, MOSQ_OPT_TLS_USE_OS_CERTS, 1)
                                                : mosquitto_tls_set(handle_, settings_.caFile.c_str(),
                                                                    nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            error = settings_.caFile.empty() ? "cannot use the system's certificate authorities for TLS"
                                             : "cannot read the CA file '" + settings_.caFile + "'";
            return false;
        }
    }
    return true;
}

void Session::onConnect(mosquitto*, void* self, int rc, int flags)
{
    auto* session = static_cast<Session*>(self);
    session->sessionPresent_ = rc == 0 && (flags & 0x01) != 0; // CONNACK's session present
    if (rc != 0) {
        session->state_ = State::Refused;
        session->refusal_ = rc;
        return;
    }
    session->state_ = State::Connected;
    if (session->link_ != nullptr) session->link_->accepted();
    session->log_("connected to " + session->where_);
    session->handler_.connected(*session);
}

void Session::onPublish(mosquitto*, void* self, int mid)
{
    auto* session = static_cast<Session*>(self);
    session->handler_.published(mid);
}

void Session::onSubscribe(mosquitto*, void* self, int mid, int, const int*)
{
    auto* session = static_cast<Session*>(self);
    session->handler_.subscribed(mid);
}

void Session::onMessage(mosquitto*, void* self, const mosquitto_message* message)
{
    auto* session = static_cast<Session*>(self);
    if (message->topic == nullptr) return;
    const std::string_view payload(static_cast<const char*>(message->payload),
                                   message->payloadlen > 0 ? static_cast<std::size_t>(message->payloadlen)
                                                           : 0);
    session->handler_.message(message->topic, payload, message->retain);
}

bool Session::publish(std::string_view topic, std::string_view payload, bool retain, int& mid)
{
    const std::string name(topic);
    mid = 0;
    const int rc = mosquitto_publish(handle_, &mid, name.c_str(), static_cast<int>(payload.size()),
                                     payload.data(), 1, retain);
    // libmosquitto numbers a QoS 1 message once it has checked it (a mid is
    // never 0) and then keeps it until the broker acknowledges it, sending it
    // again after a reconnect. An error past that point is the write's, not
    // the message's: without a connection (NO_CONN), or into a socket the
    // broker has just closed (ERRNO with EPIPE, CONN_LOST), the message is
    // kept all the same and its acknowledgement comes under this mid; only
    // running out of memory drops a message it has numbered.
    return rc == MOSQ_ERR_SUCCESS || (mid != 0 && rc != MOSQ_ERR_NOMEM);
}

bool Session::subscribe(std::string_view topic, int& mid)
{
    const std::string name(topic);
    return mosquitto_subscribe(handle_, &mid, name.c_str(), 1) == MOSQ_ERR_SUCCESS;
}

bool Session::round(int timeoutMs)
{
    lastError_.clear();
    const int rc = mosquitto_loop(handle_, timeoutMs, 1);
    const int error = errno;
    if (rc == MOSQ_ERR_SUCCESS) return true;
    std::string why = rc == MOSQ_ERR_ERRNO ? std::strerror(error) : mosquitto_strerror(rc);
    if (!lastError_.empty()) why += " (" + lastError_ + ")";
    if (state_ == State::Refused) {
        log_("the broker at " + where_ + " refused the connection: " + mosquitto_connack_string(refusal_));
    } else if (state_ == State::Connected) {
        log_("connection to " + where_ + " lost: " + why);
        handler_.disconnected();
    } else {
        log_("cannot connect to " + where_ + ": " + why);
    }
    state_ = State::Idle;
    return false;
}

void Session::connection(net::OutboundLink& link)
{
    link_ = &link;
    state_ = State::Connecting;
    lastError_.clear();
    const int rc = mosquitto_connect_async(handle_, settings_.broker.host.c_str(), settings_.broker.port,
                                           settings_.keepaliveS);
    if (rc != MOSQ_ERR_SUCCESS) {
        std::string why = rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc);
        if (!lastError_.empty()) why += " (" + lastError_ + ")";
        log_("cannot connect to " + where_ + ": " + why);
        state_ = State::Idle;
        link_ = nullptr;
        return;
    }
    link.setState(net::LinkState::Handshake);
    const auto started = Steady::now();
    // Polled every round: a stop is seen within 20 ms.
    while (true) {
        if (link.stopping()) {
            if (state_ == State::Connected) handler_.finishing(*this);
            mosquitto_disconnect(handle_);
            // Lets the DISCONNECT out, so the broker does not send the will.
            for (int i = 0; i < 50 && mosquitto_loop(handle_, 10, 1) == MOSQ_ERR_SUCCESS; ++i) {
            }
            break;
        }
        if (!round(20)) break;
        if (state_ == State::Connected) {
            handler_.serve(*this);
        } else if (Steady::now() - started > std::chrono::milliseconds(settings_.connectTimeoutMs)) {
            log_("no answer from " + where_ + " in " + net::formatPause(settings_.connectTimeoutMs));
            mosquitto_disconnect(handle_);
            break;
        }
    }
    state_ = State::Idle;
    link_ = nullptr;
}

} // namespace tarvo::mqtt
