#include "mqtt/session.h"

#include <mosquitto.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace tarvo::mqtt {

namespace {

using Steady = std::chrono::steady_clock;

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string duration(int ms)
{
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

} // namespace

Session::Session(SessionSettings settings, Log log)
    : settings_(std::move(settings)), log_(std::move(log)), where_(formatBrokerUrl(settings_.broker))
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
    mosquitto_connect_callback_set(handle_, onConnect);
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

void Session::onConnect(mosquitto*, void* self, int rc)
{
    auto* session = static_cast<Session*>(self);
    if (rc != 0) {
        session->state_ = State::Refused;
        session->refusal_ = rc;
        return;
    }
    session->state_ = State::Connected;
    session->log_("connected to " + session->where_);
    if (session->handler_ != nullptr) session->handler_->connected(*session);
}

void Session::onPublish(mosquitto*, void* self, int mid)
{
    auto* session = static_cast<Session*>(self);
    if (session->handler_ != nullptr) session->handler_->published(mid);
}

void Session::onSubscribe(mosquitto*, void* self, int mid, int, const int*)
{
    auto* session = static_cast<Session*>(self);
    if (session->handler_ != nullptr) session->handler_->subscribed(mid);
}

void Session::onMessage(mosquitto*, void* self, const mosquitto_message* message)
{
    auto* session = static_cast<Session*>(self);
    if (session->handler_ == nullptr || message->topic == nullptr) return;
    const std::string_view payload(static_cast<const char*>(message->payload),
                                   message->payloadlen > 0 ? static_cast<std::size_t>(message->payloadlen)
                                                           : 0);
    session->handler_->message(message->topic, payload, message->retain);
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
        if (handler_ != nullptr) handler_->disconnected();
    } else {
        log_("cannot connect to " + where_ + ": " + why);
    }
    state_ = State::Idle;
    return false;
}

// One connection from its attempt to its end. True when the broker had
// taken it, so that the next pause starts short again.
bool Session::connectOnce()
{
    state_ = State::Connecting;
    lastError_.clear();
    const int rc = mosquitto_connect_async(handle_, settings_.broker.host.c_str(), settings_.broker.port,
                                           settings_.keepaliveS);
    if (rc != MOSQ_ERR_SUCCESS) {
        std::string why = rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc);
        if (!lastError_.empty()) why += " (" + lastError_ + ")";
        log_("cannot connect to " + where_ + ": " + why);
        state_ = State::Idle;
        return false;
    }
    const auto started = Steady::now();
    bool taken = false;
    while (true) {
        if (stopping_) {
            if (state_ == State::Connected) handler_->finishing(*this);
            mosquitto_disconnect(handle_);
            // Lets the DISCONNECT out, so the broker does not send the will.
            for (int i = 0; i < 50 && mosquitto_loop(handle_, 10, 1) == MOSQ_ERR_SUCCESS; ++i) {
            }
            const bool was = state_ == State::Connected || taken;
            state_ = State::Idle;
            return was;
        }
        if (!round(20)) return taken;
        if (state_ == State::Connected) {
            taken = true;
            handler_->serve(*this);
        } else if (Steady::now() - started > std::chrono::milliseconds(settings_.connectTimeoutMs)) {
            log_("no answer from " + where_ + " in " + duration(settings_.connectTimeoutMs));
            mosquitto_disconnect(handle_);
            state_ = State::Idle;
            return false;
        }
    }
}

bool Session::pause(int ms)
{
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

void Session::run(Handler& handler)
{
    handler_ = &handler;
    int pauseMs = settings_.reconnectFirstMs;
    while (!stopping_) {
        const bool taken = connectOnce();
        if (stopping_) break;
        if (taken) pauseMs = settings_.reconnectFirstMs;
        log_("retrying in " + duration(pauseMs));
        if (!pause(pauseMs)) break;
        pauseMs = pauseMs > settings_.reconnectMaxMs / 2 ? settings_.reconnectMaxMs : pauseMs * 2;
    }
    handler_ = nullptr;
}

void Session::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

} // namespace tarvo::mqtt
