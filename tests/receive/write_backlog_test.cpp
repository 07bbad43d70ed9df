#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "receive/write_backlog.h"

namespace tarvo {
namespace {

// A file that opens or not, and takes `room` bytes more before it is full.
class FakeFile final : public receive::RecordFile {
  public:
    bool open(int& error) override
    {
        if (!opens) error = ENOENT;
        return opens;
    }
    std::size_t write(std::string_view bytes, int& error) override
    {
        const std::size_t taken = std::min(bytes.size(), room);
        room -= taken;
        if (taken < bytes.size()) error = ENOSPC;
        contents.append(bytes.substr(0, taken));
        return taken;
    }
    void close() override {}

    bool opens = true;
    std::size_t room = std::string::npos;
    std::string contents;
};

std::string describe(const receive::WriteTrouble& t)
{
    switch (t.kind) {
    case receive::WriteTrouble::Kind::Failing:
        return "failing " + std::to_string(t.error);
    case receive::WriteTrouble::Kind::Dropping:
        return "dropping " + std::to_string(t.dropped);
    case receive::WriteTrouble::Kind::Recovered:
        return "recovered " + std::to_string(t.late) + " late " + std::to_string(t.dropped) + " lost";
    }
    return {};
}

struct Recorder {
    std::vector<std::string> told;
    receive::WriteBacklog::Reporter reporter()
    {
        return [this](const receive::WriteTrouble& t) { told.push_back(describe(t)); };
    }
};

// Records that meet a file that will not open or takes only part of them
// reach it in order, byte for byte, once it takes them; each spell is told
// once when it begins and once when it is over.
TEST(WriteBacklog, KeepsWhatFailsAndWritesItInOrder)
{
    Recorder recorder;
    receive::WriteBacklog backlog;
    backlog.setReporter(recorder.reporter());
    FakeFile file;
    backlog.append(file, "#one\r\n");
    file.room = 3;
    backlog.append(file, "#two\r\n");
    EXPECT_EQ(file.contents, "#one\r\n#tw");
    EXPECT_EQ(backlog.keptBytes(), 3u) << "the rest of the record, exactly";
    file.opens = false;
    backlog.append(file, "#three\r\n");
    EXPECT_FALSE(backlog.retry(file));
    EXPECT_EQ(backlog.keptRecords(), 2u);
    EXPECT_EQ(recorder.told, std::vector<std::string>{"failing " + std::to_string(ENOSPC)});

    file.opens = true;
    file.room = std::string::npos;
    EXPECT_TRUE(backlog.retry(file));
    EXPECT_EQ(file.contents, "#one\r\n#two\r\n#three\r\n");
    EXPECT_EQ(backlog.keptBytes(), 0u);
    EXPECT_EQ(recorder.told.back(), "recovered 2 late 0 lost");

    // A new spell is told again; a new record waits behind a kept one.
    file.opens = false;
    backlog.append(file, "#four\r\n");
    file.opens = true;
    backlog.append(file, "#five\r\n");
    EXPECT_EQ(file.contents, "#one\r\n#two\r\n#three\r\n#four\r\n#five\r\n");
    EXPECT_EQ(recorder.told,
              (std::vector<std::string>{"failing " + std::to_string(ENOSPC), "recovered 2 late 0 lost",
                                        "failing " + std::to_string(ENOENT), "recovered 2 late 0 lost"}));
}

TEST(WriteBacklog, PastItsBoundTheOldestAreDroppedAndTold)
{
    Recorder recorder;
    receive::WriteBacklog backlog(20);
    backlog.setReporter(recorder.reporter());
    FakeFile file;
    file.opens = false;
    for (const char* record : {"#aaaaaa\r\n", "#bbbbbb\r\n", "#cccccc\r\n", "#dddddd\r\n"})
        backlog.append(file, record);
    EXPECT_EQ(backlog.keptRecords(), 2u);
    EXPECT_EQ(backlog.droppedRecords(), 2u);
    file.opens = true;
    EXPECT_TRUE(backlog.retry(file));
    EXPECT_EQ(file.contents, "#cccccc\r\n#dddddd\r\n");
    EXPECT_EQ(recorder.told, (std::vector<std::string>{"failing " + std::to_string(ENOENT), "dropping 1",
                                                       "recovered 2 late 2 lost"}));

    // Emptying the file forgets what waits for it, quietly.
    file.opens = false;
    backlog.append(file, "#e\r\n");
    backlog.clear();
    file.opens = true;
    EXPECT_TRUE(backlog.retry(file));
    EXPECT_EQ(file.contents, "#cccccc\r\n#dddddd\r\n");
}

// The rest of a record the file took only part of is what mends its line:
// past the bound, whole records go before it does.
TEST(WriteBacklog, TheRestOfACutRecordIsNeverDropped)
{
    receive::WriteBacklog backlog(20);
    FakeFile file;
    file.room = 4;
    backlog.append(file, "#aaaaaa\r\n");
    file.room = 0;
    for (const char* record : {"#bbbbbb\r\n", "#cccccc\r\n", "#dddddd\r\n"})
        backlog.append(file, record);
    EXPECT_EQ(backlog.droppedRecords(), 2u);
    file.room = std::string::npos;
    EXPECT_TRUE(backlog.retry(file));
    EXPECT_EQ(file.contents, "#aaaaaa\r\n#dddddd\r\n") << "every line whole";
}

} // namespace
} // namespace tarvo
