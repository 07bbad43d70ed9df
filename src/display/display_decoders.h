#pragma once

#include <optional>

#include "display/display_line.h"
#include "display/frame_parser.h"
#include "receive/received_line.h"

// The window's display lines: one fixed text per tracking, name, message and
// service frame. Their texts, number formats and quirks are kept on purpose,
// byte for byte (docs/behaviour.md); the protocol-accurate decoder is fanet/.
namespace tarvo::display {

inline constexpr const char* trackingWrongDataText = "Tracking with wrong data info!";
inline constexpr const char* weatherUnknownDataText = "Weatherinfo with unknown data info!";

// The display line for a received line: nothing unless it is a frame line of
// type 1 (tracking), 2 (name), 3 (message) or 4 (service).
std::optional<DisplayLine> decodeFrameLine(const receive::ReceivedLine& line);

DisplayLine decodeTracking(const FrameHeader& header);
DisplayLine decodeName(const FrameHeader& header);
DisplayLine decodeMessage(const FrameHeader& header);
DisplayLine decodeService(const FrameHeader& header);

// "???", "Paraglider", ... "UAV" for 0..7; only the low three bits count.
const char* aircraftTypeName(unsigned aircraftType);

} // namespace tarvo::display
