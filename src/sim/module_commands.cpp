/*
 * Answers the command lines a program sends to the simulated module, one byte at a time. take
 * gathers bytes into line_ until an LF, then either reports an overlong line or hands the line to
 * answerLine, which picks a reply by its prefix. A "#FNT" line goes to transmit, which checks its
 * fields, takes a slot in slotFreeMs_ and, when the frame asks for an acknowledgement, queues a
 * reply in pending_. The caller then calls advance to emit replies that are due, and nextDue to
 * learn when to wake for the next one.
 */
#include "sim/module_commands.h"

#include <algorithm>
#include <cstdio>

namespace tarvo::sim {

namespace {

// The same reply serves an accepted "#FNT" and the "#FNS", "#FNC" and "#FNM" commands.
constexpr std::string_view ok = "#FNR OK\n";

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A field of one to `digits` hex digits.
std::optional<std::uint32_t> hexField(std::string_view field, std::size_t digits)
{
    if (field.empty() || field.size() > digits) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : field) {
        if (!isHex(c)) return std::nullopt;
        // `c | 0x20` folds 'A'..'F' onto 'a'..'f', so 'C' and 'c' both give 12; the digit cap
        // keeps the value within 32 bits, since 8 digits reach at most 0xFFFFFFFF.
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

// Empty text gives one empty field, "a,,b" gives three fields with an empty middle one, and a
// trailing comma gives an empty last field.
std::vector<std::string_view> splitFields(std::string_view text)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t comma = text.find(',');
        fields.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) return fields;
        text.remove_prefix(comma + 1);
    }
}

} // namespace

// random_ is seeded from options, so the same seed picks the same frames to NACK.
ModuleCommands::ModuleCommands(const Options& options) : options_(options), random_(options.seed) {}

void ModuleCommands::take(std::uint8_t byte, std::int64_t nowMs, std::string& out,
                          std::vector<std::string>& given)
{
    // Bytes past longestLine are dropped, but the flag keeps the line marked so its LF still gets
    // exactly one answer.
    if (byte != '\n') {
        if (line_.size() < options_.longestLine) {
            line_.push_back(static_cast<char>(byte));
        } else {
            overlong_ = true;
        }
        return;
    }
    if (overlong_) {
        // Only a transmission can be this long: its payload is.
        if (line_.starts_with("#FNT")) out += "#FNR ERR,33,frm too long\n";
    } else {
        answerLine(line_, nowMs, out, given);
    }
    dropLine();
}

void ModuleCommands::answerLine(std::string_view line, std::int64_t nowMs, std::string& out,
                                std::vector<std::string>& given)
{
    // A line that is empty, all CRs or does not begin with '#' after its CRs gets no answer; a
    // trailing CR is kept, so "#FNA\r" misses the exact match below and gets ERR,6.
    const std::size_t start = line.find_first_not_of('\r');
    if (start == std::string_view::npos || line[start] != '#') return;
    if (start > 0) {
        out += "#FNR ERR,5,unknown command\n";
        return;
    }
    const std::string_view command = line.substr(0, 4);
    const std::string_view rest = line.size() > 5 && line[4] == ' ' ? line.substr(5) : std::string_view{};
    // "#FNT" without a following space falls through to the "#FN" prefix test and gets ERR,6.
    if (command == "#FNT" && line.size() > 4 && line[4] == ' ') {
        transmit(line, rest, nowMs, out, given);
    } else if (line == "#FNA") {
        char text[32];
        // With the default address this prints "#FNA 7F,0001".
        std::snprintf(text, sizeof text, "#FNA %02X,%04X\n", options_.address.manufacturer,
                      options_.address.device);
        out += text;
    } else if (command == "#FNS" || command == "#FNC" || command == "#FNM") {
        out += ok;
    } else if (line == "#DGV") {
        out += "#DGV build-202601010000\n";
    } else if (command == "#DGP") {
        out += "#DGR OK\n";
    } else if (command.starts_with("#FN")) {
        out += "#FNR ERR,6,unknown FN command\n";
    } else if (command.starts_with("#DG")) {
        out += "#DGR ERR,5,unknown command\n";
    } else {
        out += "#FNR ERR,5,unknown command\n";
    }
}

void ModuleCommands::transmit(std::string_view line, std::string_view text, std::int64_t nowMs,
                              std::string& out, std::vector<std::string>& given)
{
    // The order is type, manufacturer, device, forward, ack, length, then an optional payload and
    // an optional eighth signature field.
    const std::vector<std::string_view> fields = splitFields(text);
    if (fields.size() < 6) {
        out += "#FNR ERR,30,too short\n";
        return;
    }
    const auto type = hexField(fields[0], 2);
    const auto manufacturer = hexField(fields[1], 2);
    const auto device = hexField(fields[2], 4);
    const auto forward = hexField(fields[3], 1);
    const auto ack = hexField(fields[4], 1);
    const auto length = hexField(fields[5], 2);
    const std::string_view payload = fields.size() > 6 ? fields[6] : std::string_view{};
    // An empty payload passes, so "…,0" with no seventh field is a valid zero-length frame.
    const bool payloadHex = std::all_of(payload.begin(), payload.end(), isHex);
    const bool signatureOk = fields.size() < 8 || hexField(fields[7], 8).has_value();
    if (!type || !manufacturer || !device || !forward || !ack || !length || !payloadHex || !signatureOk ||
        fields.size() > 8 || payload.size() % 2 != 0) {
        out += "#FNR ERR,34,frm broken\n";
        return;
    }
    // Checked only after the fields are well formed: length "80" (128) or 256 payload hex digits
    // (128 bytes) gives ERR,33.
    if (*length >= 128 || payload.size() / 2 >= 128) {
        out += "#FNR ERR,33,frm too long\n";
        return;
    }
    // For example, length 3 with payload "AABB" (2 bytes) gives ERR,34.
    if (payload.size() / 2 != *length) {
        out += "#FNR ERR,34,frm broken\n";
        return;
    }

    // Slots whose time has passed are freed first; with 8 slots all still busy, the ninth frame is
    // refused and never added to `given`.
    std::erase_if(slotFreeMs_, [nowMs](std::int64_t freeMs) { return freeMs <= nowMs; });
    if (slotFreeMs_.size() >= options_.slots) {
        out += "#FNR ERR,14,tx buffer full\n";
        return;
    }
    // The frame holds its slot for ackWaitMs (1000 by default) when it is acknowledged, and for
    // airtimeMs (250 by default) when it is not.
    const bool acknowledged = *ack != 0 && (*manufacturer != 0 || *device != 0);
    const std::int64_t freeMs = nowMs + (acknowledged ? options_.ackWaitMs : options_.airtimeMs);
    slotFreeMs_.push_back(freeMs);
    out += ok;
    given.emplace_back(line);
    if (!acknowledged) return;

    const bool nack = random_.chance(options_.nackShare);
    char answer[48];
    // %X does not pad, so manufacturer 0x7F and device 0x0001 give "#FNR ACK,7F,1".
    std::snprintf(answer, sizeof answer, "#FNR %s,%X,%X\n", nack ? "NACK" : "ACK", *manufacturer, *device);
    // Every acknowledged frame waits as long, so the queue stays in due order.
    pending_.push_back({freeMs, answer});
}

void ModuleCommands::advance(std::int64_t nowMs, std::string& out)
{
    // Stops at the first reply that is not yet due, which depends on pending_ being in due order.
    while (!pending_.empty() && pending_.front().dueMs <= nowMs) {
        out += pending_.front().answer;
        pending_.pop_front();
    }
}

std::optional<std::int64_t> ModuleCommands::nextDue() const
{
    // Nothing pending gives nullopt, which the session loop takes to mean nothing needs a timed
    // wake-up.
    if (pending_.empty()) return std::nullopt;
    return pending_.front().dueMs;
}

} // namespace tarvo::sim
