// The publisher and the subscriber against a real Mosquitto broker started
// by the test on 127.0.0.1 (test_broker.h).

#include <gtest/gtest.h>
#include <mosquitto.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "fanet/record.h"
#include "mqtt/publisher.h"
#include "mqtt/record_message.h"
#include "mqtt/status.h"
#include "mqtt/subscriber.h"
#include "tests/mqtt/test_broker.h"
#include "utc/clock.h"

namespace tarvo::mqtt {
namespace {

using test::awaitCondition;
using test::CuttingBroker;
using test::TestBroker;

// What the session threads say, kept for a failure's message.
class Log {
  public:
    Session::Log sink(std::string prefix)
    {
        return [this, prefix](std::string_view text) {
            std::lock_guard lock(mutex_);
            lines_ += prefix + ": " + std::string(text) + "\n";
        };
    }
    std::string text()
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    std::mutex mutex_;
    std::string lines_;
};

SessionSettings session(std::uint16_t port)
{
    SessionSettings s;
    s.broker = BrokerUrl{false, "127.0.0.1", port};
    s.reconnectFirstMs = 100;
    s.reconnectMaxMs = 400;
    return s;
}

PublisherSettings publisherSettings(std::uint16_t port, std::size_t capacity = 10000)
{
    PublisherSettings p;
    p.session = session(port);
    p.station = "alpha";
    p.position = record::Station{46.5, 7.25, 1200};
    p.version = "9.9.9";
    p.queueCapacity = capacity;
    return p;
}

// A merge's subscription: a session the broker keeps across reconnects.
SubscriberSettings subscriberSettings(std::uint16_t port)
{
    SubscriberSettings s;
    s.session = session(port);
    s.session.clientId = "tarvo-merge-test";
    s.session.cleanSession = false;
    return s;
}

// What a subscriber has received so far.
struct Collected {
    std::vector<RecordMessage> records;
    std::vector<StationReport> statuses;

    void take(Subscriber& subscriber)
    {
        while (auto m = subscriber.tryPop()) {
            std::string error;
            if (m->kind == TopicKind::Records) {
                auto r = readRecordMessage(m->payload, error);
                EXPECT_TRUE(r) << error << ": " << m->payload;
                EXPECT_NE(m->payload.find("\"station\":\"" + m->station + "\""), std::string::npos)
                    << m->payload;
                if (r) records.push_back(std::move(*r));
            } else {
                auto s = readStatusJson(m->payload, m->station, error);
                EXPECT_TRUE(s) << error;
                if (s) statuses.push_back(std::move(*s));
            }
        }
    }
    std::set<std::uint64_t> seqs() const
    {
        std::set<std::uint64_t> out;
        for (const RecordMessage& r : records)
            out.insert(r.seq.value_or(0));
        return out;
    }
};

std::set<std::uint64_t> range(std::uint64_t first, std::uint64_t last)
{
    std::set<std::uint64_t> out;
    for (std::uint64_t i = first; i <= last; ++i)
        out.insert(i);
    return out;
}

// Record n: a tracking frame of sender n, timed n ms after t0.
void feed(Publisher& publisher, int first, int last)
{
    for (int n = first; n <= last; ++n) {
        char line[64];
        std::snprintf(line, sizeof line, "#FNF 11,%X,1,0,1,B,601A43330F06B91100008C", n);
        const fanet::Decoded decoded = fanet::decodeLine(line);
        publisher.consume(record::Record{line, 1'800'000'000'000 + n, decoded});
    }
}

TEST(Broker, PublishesEveryRecordInOrderAndTheStationsStatusRetainedWithAWill)
{
    TestBroker broker("publish");
    broker.start();
    record::SystemClock clock;
    Log log;
    std::string error;
    Subscriber subscriber(subscriberSettings(broker.port()), clock, log.sink("merge"));
    ASSERT_TRUE(subscriber.start(error)) << error;
    ASSERT_TRUE(awaitCondition([&] { return subscriber.isSubscribed(); })) << log.text();

    Publisher publisher(publisherSettings(broker.port()), clock, log.sink("alpha"));
    ASSERT_TRUE(publisher.start(error)) << error;
    feed(publisher, 1, 200);
    Collected got;
    ASSERT_TRUE(awaitCondition([&] {
        got.take(subscriber);
        return got.records.size() >= 200;
    })) << got.records.size()
        << " records\n"
        << log.text();
    for (std::size_t i = 0; i < got.records.size(); ++i) {
        EXPECT_EQ(got.records[i].seq, i + 1) << "in order";
        char line[64];
        std::snprintf(line, sizeof line, "#FNF 11,%zX,1,0,1,B,601A43330F06B91100008C", i + 1);
        EXPECT_EQ(got.records[i].line, line);
        EXPECT_EQ(got.records[i].time, 1'800'000'000'000 + static_cast<record::TimeMs>(i) + 1);
    }
    ASSERT_TRUE(awaitCondition([&] { return publisher.counts().published == 200; }));
    EXPECT_EQ(publisher.counts().waiting, 0u);
    EXPECT_EQ(publisher.counts().dropped, 0u);
    ASSERT_FALSE(got.statuses.empty());
    EXPECT_TRUE(got.statuses.front().online);
    EXPECT_EQ(got.statuses.front().station, "alpha");
    EXPECT_EQ(got.statuses.front().version, "9.9.9");
    ASSERT_TRUE(got.statuses.front().position);

    // A clean stop says offline itself, and the broker keeps it for those who come later.
    publisher.stop();
    ASSERT_TRUE(awaitCondition([&] {
        got.take(subscriber);
        return !got.statuses.back().online;
    })) << log.text();
    EXPECT_EQ(got.statuses.back().records, 200u);
    EXPECT_EQ(got.statuses.back().published, 200u);
    SubscriberSettings lateSettings = subscriberSettings(broker.port());
    lateSettings.session.clientId = "tarvo-merge-late";
    lateSettings.session.cleanSession = true;
    Subscriber late(lateSettings, clock, log.sink("late"));
    ASSERT_TRUE(late.start(error)) << error;
    Collected retained;
    ASSERT_TRUE(awaitCondition([&] {
        retained.take(late);
        return !retained.statuses.empty();
    }));
    EXPECT_FALSE(retained.statuses.front().online);
    EXPECT_TRUE(retained.records.empty()) << "records are not retained";
    EXPECT_NE(log.text().find("alpha: connected to mqtt://127.0.0.1:"), std::string::npos) << log.text();
}

// The broker down at the start, then stopped and started again in the
// middle: what the publisher queued meanwhile all arrives, and the merge's
// session, kept by the broker, misses nothing either.
TEST(Broker, NothingIsLostWhileTheBrokerIsAway)
{
    TestBroker broker("restart");
    broker.start();
    record::SystemClock clock;
    Log log;
    std::string error;
    Subscriber subscriber(subscriberSettings(broker.port()), clock, log.sink("merge"));
    ASSERT_TRUE(subscriber.start(error)) << error;
    ASSERT_TRUE(awaitCondition([&] { return subscriber.isSubscribed(); })) << log.text();
    broker.stop();

    Publisher publisher(publisherSettings(broker.port()), clock, log.sink("alpha"));
    ASSERT_TRUE(publisher.start(error)) << error;
    feed(publisher, 1, 50);
    ASSERT_TRUE(
        awaitCondition([&] { return log.text().find("alpha: cannot connect") != std::string::npos; }));
    EXPECT_EQ(publisher.counts().waiting, 50u);
    broker.start();
    Collected got;
    ASSERT_TRUE(awaitCondition([&] {
        got.take(subscriber);
        return got.seqs() == range(1, 50);
    })) << got.records.size()
        << " records\n"
        << log.text();

    // More than the window, so that records are still being handed over
    // when the broker goes, some perhaps into a socket it has just closed.
    feed(publisher, 51, 550);
    broker.stop();
    feed(publisher, 551, 700);
    broker.start();
    ASSERT_TRUE(awaitCondition([&] {
        got.take(subscriber);
        return got.seqs() == range(1, 700);
    })) << got.seqs().size()
        << " of 700 records\n"
        << log.text();
    ASSERT_TRUE(awaitCondition([&] { return publisher.counts().waiting == 0; })) << log.text();
    // Each record counted once as acknowledged, also those handed over while
    // the broker was going away (libmosquitto kept them and sent them again).
    // The acknowledgement may come after the subscriber has the record.
    ASSERT_TRUE(awaitCondition([&] { return publisher.counts().published >= 700; }))
        << publisher.counts().published << " published\n"
        << log.text();
    EXPECT_EQ(publisher.counts().published, 700u);
    EXPECT_EQ(publisher.counts().waiting, 0u);
    EXPECT_EQ(publisher.counts().dropped, 0u);
    EXPECT_GE(publisher.counts().connects, 2u);
    EXPECT_NE(
        log.text().find("alpha: connection to mqtt://127.0.0.1:" + std::to_string(broker.port()) + " lost"),
        std::string::npos)
        << log.text();
}

// The broker goes while records are being handed over: libmosquitto keeps
// those whose write failed and sends them after the reconnect, and each
// is counted as published once, when acknowledged.
TEST(Broker, RecordsHandedOverAsTheConnectionDropsAreCountedOnce)
{
    // A window below the 20 messages libmosquitto has in flight, so that
    // each record is written as soon as it is handed over.
    const std::size_t window = 5;
    CuttingBroker broker(window);
    record::SystemClock clock;
    Log log;
    std::string error;
    PublisherSettings settings = publisherSettings(broker.port());
    settings.window = window;
    Publisher publisher(settings, clock, log.sink("alpha"));
    feed(publisher, 1, 300);
    ASSERT_TRUE(publisher.start(error)) << error;
    ASSERT_TRUE(awaitCondition([&] { return publisher.counts().waiting == 0; }))
        << publisher.counts().waiting << " waiting\n"
        << log.text();
    EXPECT_EQ(publisher.counts().published, 300u) << log.text();
    EXPECT_GE(broker.connections(), 2);
    std::set<std::uint64_t> seqs;
    for (const std::string& payload : broker.records()) {
        auto r = readRecordMessage(payload, error);
        ASSERT_TRUE(r) << error << ": " << payload;
        seqs.insert(r->seq.value_or(0));
    }
    EXPECT_EQ(seqs, range(1, 300));
}

TEST(Broker, AFullQueueDropsTheOldestAndCountsThem)
{
    TestBroker broker("bound");
    broker.start();
    record::SystemClock clock;
    Log log;
    std::string error;
    Subscriber subscriber(subscriberSettings(broker.port()), clock, log.sink("merge"));
    ASSERT_TRUE(subscriber.start(error)) << error;
    ASSERT_TRUE(awaitCondition([&] { return subscriber.isSubscribed(); })) << log.text();
    broker.stop();

    Publisher publisher(publisherSettings(broker.port(), 20), clock, log.sink("alpha"));
    ASSERT_TRUE(publisher.start(error)) << error;
    feed(publisher, 1, 50);
    EXPECT_EQ(publisher.counts().dropped, 30u);
    EXPECT_EQ(publisher.counts().waiting, 20u);
    broker.start();
    Collected got;
    ASSERT_TRUE(awaitCondition([&] {
        got.take(subscriber);
        return got.records.size() >= 20;
    })) << log.text();
    ASSERT_TRUE(awaitCondition([&] { return publisher.counts().waiting == 0; }));
    got.take(subscriber);
    EXPECT_EQ(got.seqs(), range(31, 50)) << "the newest 20";
    // The status tells the merge what was lost.
    ASSERT_TRUE(awaitCondition([&] {
        got.take(subscriber);
        return !got.statuses.empty() && got.statuses.back().dropped == 30u;
    }));
}

// Plants a retained message the way anyone on the broker could.
void publishRetained(std::uint16_t port, const char* topic, const std::string& payload)
{
    mosquitto* m = mosquitto_new("tarvo-test-planter", true, nullptr);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(mosquitto_connect(m, "127.0.0.1", port, 20), MOSQ_ERR_SUCCESS);
    int mid = 0;
    ASSERT_EQ(mosquitto_publish(m, &mid, topic, static_cast<int>(payload.size()), payload.data(), 1, true),
              MOSQ_ERR_SUCCESS);
    // A DISCONNECT after the PUBLISH: the broker takes it in order.
    mosquitto_disconnect(m);
    for (int i = 0; i < 100 && mosquitto_loop(m, 50, 1) == MOSQ_ERR_SUCCESS; ++i) {
    }
    mosquitto_destroy(m);
}

// The merge reconnects to a broker that kept its session: it does not
// subscribe again, so a retained record is not delivered (and counted) a
// second time, and what stations publish after the reconnect still comes.
TEST(Broker, AReconnectToAKeptSessionCountsARetainedRecordOnce)
{
    TestBroker broker("kept");
    broker.start();
    publishRetained(broker.port(), "tarvo/planter/records", R"({"line":"#FNF 7,99,1,0,1,B,601A"})");
    record::SystemClock clock;
    Log log;
    std::string error;
    Subscriber subscriber(subscriberSettings(broker.port()), clock, log.sink("merge"));
    ASSERT_TRUE(subscriber.start(error)) << error;
    ASSERT_TRUE(awaitCondition([&] { return subscriber.counts().stations.retained == 1; })) << log.text();
    broker.stop();
    broker.start();
    ASSERT_TRUE(awaitCondition([&] {
        return subscriber.counts().connects >= 2 && subscriber.isSubscribed();
    })) << log.text();

    Publisher publisher(publisherSettings(broker.port()), clock, log.sink("alpha"));
    ASSERT_TRUE(publisher.start(error)) << error;
    feed(publisher, 1, 20);
    Collected got;
    ASSERT_TRUE(awaitCondition([&] {
        got.take(subscriber);
        return got.seqs() == range(1, 20);
    })) << got.records.size()
        << " records\n"
        << log.text();
    EXPECT_EQ(subscriber.counts().stations.retained, 1u) << log.text();
}

} // namespace
} // namespace tarvo::mqtt
