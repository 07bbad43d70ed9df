#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "record/record.h"

namespace tarvo::journal {

// Writes records as JSON objects in the form docs/json.md describes: the
// line as received, its time, and what fanet/ decoded from it. Radio text is
// Windows-1252 turned into UTF-8; control characters, DEL and the C1 codes
// are escaped, so a line is valid JSON and harmless on a terminal whatever
// the radio sent. Keeps its buffers from record to record: one writer per
// thread, reused.
class RecordJsonWriter {
  public:
    RecordJsonWriter();
    ~RecordJsonWriter();
    RecordJsonWriter(const RecordJsonWriter&) = delete;
    RecordJsonWriter& operator=(const RecordJsonWriter&) = delete;

    // Appends `record` to `out` as one JSON object, without a line end.
    void append(std::string& out, const record::Record& record);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The same with a writer of the calling thread's own.
void appendRecordJson(std::string& out, const record::Record& record);

} // namespace tarvo::journal
