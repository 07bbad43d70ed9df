#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sources/journal_lines.h"
#include "store/store.h"

namespace tarvo::store {

struct ImportReport {
    std::uint64_t records = 0;            // journal records read
    std::uint64_t stored = 0;             // new in the store
    std::uint64_t duplicates = 0;         // already there
    std::uint64_t untimed = 0;            // without a time: a store keeps only timed records
    std::vector<std::string> notJournals; // inputs read as logs: they have no times, nothing stored
    std::string error;                    // an input or the store failed; what came before it is stored
};

// Fills the store from journals, the station's day files and folders of them
// (sources::InputSequence, journals only from a folder), in batches of one
// transaction each, as received by `station`. Importing the same files again
// stores nothing twice. Bad journal lines go to `bad`.
ImportReport importJournals(Store& store, const std::vector<std::string>& paths, const std::string& station,
                            sources::BadLines& bad, std::size_t batchSize = 8192);

} // namespace tarvo::store
