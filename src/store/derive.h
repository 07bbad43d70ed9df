#pragma once

#include <string>
#include <string_view>

#include "record/record.h"
#include "store/sqlite_db.h"

namespace tarvo::store {

// Decodes a stored record's line and keeps what the queries read: a tracking
// or ground tracking frame's position, a name frame's name. Used as records
// are written, and by a migration that fills new tables from old records.
class Deriver {
  public:
    bool prepare(sqlite3* db, std::string& error);
    // False, with SQLite's reason, when a row could not be written; a line
    // with nothing to derive is no failure.
    bool derive(record::TimeMs time, std::string_view station, std::string_view line, std::string& error);

  private:
    Statement position_;
    Statement name_;
};

} // namespace tarvo::store
