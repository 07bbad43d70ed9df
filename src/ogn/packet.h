#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fanet/record.h"
#include "record/record.h"
#include "site/station.h"

// APRS packets in the forms the Open Glider Network reads, for a FANET
// receiving station. Pure text: no sockets, no clock. Every packet is
// printable ASCII, at most maxPacketBytes long, without its CR LF.
namespace tarvo::ogn {

// A line on the wire is at most 512 bytes with its CR LF.
inline constexpr std::size_t maxPacketBytes = 510;

// "FNT" + manufacturer + device id as six upper-case hex digits: "FNT1103CE".
std::string senderCallsign(fanet::Address address);

// The UTC time of day "HHMMSSh" of a time in ms since the epoch.
std::string formatTimeOfDay(record::TimeMs time);

// "user CALL pass CODE vers tarvo VERSION", without CR LF.
std::string loginLine(std::string_view callsign, std::string_view version);

// STATION>OGNFNT,TCPIP*:/HHMMSShDDMM.mmNIDDDMM.mmE&/A=aaaaaa (altitude left
// out when the station has none).
std::string stationPositionPacket(std::string_view station, const record::Station& where,
                                  record::TimeMs time);
// STATION>OGNFNT,TCPIP*:>HHMMSSh FACTS (facts cut to fit, made printable).
std::string stationStatusPacket(std::string_view station, std::string_view facts, record::TimeMs time);

// Tracking (type 1): position, course, speed, altitude, id, climb.
std::string trackingPacket(std::string_view station, fanet::Address sender, const fanet::Tracking& tracking,
                           record::TimeMs time);
// Ground tracking (type 7): position, id, "FNT7" + state.
std::string groundTrackingPacket(std::string_view station, fanet::Address sender,
                                 const fanet::GroundTracking& ground, record::TimeMs time);
// Name (type 2) as a status packet; nullopt when nothing printable is left.
std::optional<std::string> namePacket(std::string_view station, fanet::Address sender,
                                      const fanet::Name& name, record::TimeMs time);
// Whether a service frame (type 4) reports weather: wind, temperature,
// humidity or pressure.
bool carriesWeather(const fanet::Service& service);
// Weather from a service frame as OGN reads it: "_ddd/sss", then gust,
// temperature, humidity and pressure when the frame carries them, never a
// placeholder. nullopt when it cannot be written so: no position, no wind,
// or fewer than 15 characters after the '_' (OGN would not read it).
std::optional<std::string> weatherPacket(std::string_view station, fanet::Address sender,
                                         const fanet::Service& service, record::TimeMs time);

// Radio text (Windows-1252 bytes) as printable ASCII: Latin letters without
// their accents, '"' as '\'', anything else unprintable left out, spaces at
// either end trimmed.
std::string printableAscii(std::string_view windows1252);

} // namespace tarvo::ogn
