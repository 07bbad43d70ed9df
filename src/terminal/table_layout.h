#pragma once

#include <string_view>
#include <vector>

#include "terminal/screen_text.h"
#include "traffic/traffic_state.h"

// What the traffic table shows on a screen of a given size: which rows,
// which columns, cut to the width. Portable and free of any terminal, so it
// is tested as plain lines.
namespace tarvo::terminal {

// Top to bottom: a title line (time, counts, calls for help); the aircraft
// and people on the ground, calls for help first and highlighted, then by
// distance (with a station) or last heard; the service stations with their
// weather; the thermals; the last messages; the frames this station sent
// and what became of them; a status line (keys, and
// `status`, e.g. the last warning of the run). Each section gets a few rows
// before the aircraft take the rest; what does not fit is counted in a
// "+N more" row. No line is wider than `cols`; header and help rows are
// padded to it, so their colour spans the screen.
std::vector<Line> layoutTable(const traffic::TrafficState& state, int rows, int cols,
                              std::string_view status = {});

// A line's text without its looks, for tests and logs.
std::string plainText(const Line& line);

} // namespace tarvo::terminal
