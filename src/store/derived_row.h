#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tarvo::store {

// What a record adds to the tables the queries read, whichever database
// holds them: a tracking or ground tracking frame's position, a name
// frame's name.
struct PositionRow {
    std::int64_t src = 0; // addressKey
    double lat = 0, lon = 0;
    std::optional<std::int64_t> alt_m; // none for ground tracking
    double speed_kmh = 0, climb_ms = 0;
    std::optional<std::int64_t> aircraft; // tracking frames
    std::optional<std::int64_t> ground;   // ground tracking frames: the state
};
struct NameRow {
    std::int64_t src = 0;
    std::string name; // raw 8-bit bytes
};
using DerivedRow = std::variant<std::monostate, PositionRow, NameRow>;

// Decodes a stored record's line; monostate when it adds nothing.
DerivedRow deriveRow(std::string_view line);

} // namespace tarvo::store
