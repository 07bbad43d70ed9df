#pragma once

#include <optional>
#include <string>

#include "store/coverage.h"
#include "store/store.h"

namespace tarvo::store {

// One station's coverage over all time, for a map asked again and again: the
// settled part of the history is read once and then only what came after
// it, so an answer costs the new positions, not the season. The last
// minutes are read fresh every time (a live store writes them a tick late).
// Reading a season in full takes seconds, longer than a request may wait, so
// it is done a part (a week of positions) at a time by read(), between
// requests: at first, and again every few hours into a fresh copy while the
// old one serves, so that a prune or an import of old journals shows too.
// Used by one thread.
class CoverageCache {
  public:
    CoverageCache(std::string stationId, record::Station station)
        : stationId_(std::move(stationId)), station_(station)
    {
    }

    // Whether read() has work to do at `now`: nothing read yet, or the last
    // full read is old.
    bool due(record::TimeMs now) const;
    // Reads one part of the history towards a full read; true when it is
    // done (or none was due). False with `error` when the store cannot be
    // read (the part is read again next time).
    bool read(Store& store, record::TimeMs now, std::string& error);
    // Reads until done: for a caller that may wait.
    bool readAll(Store& store, record::TimeMs now, std::string& error);

    // Once a full read is done: every position the station heard before
    // `now`. nullopt before (with `error` empty), or with `error` when the
    // store cannot be read.
    std::optional<Coverage> allTime(Store& store, record::TimeMs now, std::string& error);
    // How far the first full read has come: the time read up to (0: not
    // begun).
    record::TimeMs readUpTo() const { return next_ ? nextTo_ : settledTo_; }

  private:
    std::string stationId_;
    record::Station station_;
    std::optional<Coverage> settled_; // positions before settledTo_
    record::TimeMs settledTo_ = 0;
    record::TimeMs readAt_ = 0;    // when the full read that made settled_ began
    std::optional<Coverage> next_; // a full read under way: positions before nextTo_
    record::TimeMs nextTo_ = 0;
    record::TimeMs nextAt_ = 0; // when it began
};

} // namespace tarvo::store
