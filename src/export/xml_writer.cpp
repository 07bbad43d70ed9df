/*
 * Escapes text for XML, writes an indented XML document through a sink, and formats numbers for
 * it. XmlWriter keeps a stack of open elements and a flag for a start tag still missing its '>'.
 * start, text and end close that tag before writing, so attribute only takes effect directly after
 * start. Output collects in a buffer that text and end hand to the sink once it reaches 64 KiB,
 * and finish closes what is open and flushes the rest.
 */
#include "export/xml_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "fanet/text.h"

namespace tarvo::xml {

namespace {

constexpr std::size_t blockSize = 65536;

bool allowedInXml(std::uint32_t cp)
{
    // Below 0x20 only tab, LF and CR pass; from 0x20 up, everything passes except the
    // noncharacters U+FFFE and U+FFFF.
    if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
    return cp != 0xFFFE && cp != 0xFFFF;
}

} // namespace

void appendEscaped(std::string& out, std::string_view text, bool inAttribute)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        // Markup and whitespace characters are single ASCII bytes, so they are handled here; every
        // other byte falls through to UTF-8 decoding.
        switch (c) {
        case '&':
            out += "&amp;";
            ++i;
            continue;
        case '<':
            out += "&lt;";
            ++i;
            continue;
        case '>':
            out += "&gt;";
            ++i;
            continue; // also breaks any "]]>"
        case '"':
            out += "&quot;";
            ++i;
            continue;
        case '\'':
            out += "&apos;";
            ++i;
            continue;
        case '\r':
            out += "&#13;";
            ++i;
            continue;
        case '\n':
        case '\t':
            if (inAttribute)
                out += c == '\n' ? "&#10;" : "&#9;";
            else
                out += c;
            ++i;
            continue;
        default:
            break;
        }
        // For example, "é" arrives as C3 A9, decodes with length 2 and is copied whole; a
        // forbidden character is skipped by its full length.
        const fanet::Utf8Char character = fanet::firstUtf8Char(text.substr(i));
        if (character.length == 0) {
            ++i; // not UTF-8: the byte is left out
            continue;
        }
        if (allowedInXml(character.code)) out.append(text.substr(i, character.length));
        i += character.length;
    }
}

void XmlWriter::declaration()
{
    buffer_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    anything_ = true;
}

void XmlWriter::start(std::string_view name)
{
    closeStartTag();
    // The parent now holds an element, so its end tag will go on a new indented line.
    if (!open_.empty()) open_.back().hasElements = true;
    // Nothing is written before the first element, so it starts on the first line instead of after
    // an empty one.
    if (anything_) newLine(open_.size());
    buffer_ += '<';
    buffer_ += name;
    open_.push_back(Open{std::string(name)});
    startTagOpen_ = true;
    anything_ = true;
}

void XmlWriter::attribute(std::string_view name, std::string_view value)
{
    if (!startTagOpen_) return; // only right after start(): a caller's mistake, not data
    buffer_ += ' ';
    buffer_ += name;
    buffer_ += "=\"";
    appendEscaped(buffer_, value, true);
    buffer_ += '"';
}

void XmlWriter::text(std::string_view text)
{
    closeStartTag();
    appendEscaped(buffer_, text, false);
    flushIfFull();
}

void XmlWriter::end()
{
    if (open_.empty()) return;
    const Open& open = open_.back();
    if (startTagOpen_) {
        buffer_ += "/>";
        startTagOpen_ = false;
    } else {
        // An element that holds only text closes on its own line, as in <name>text</name>.
        if (open.hasElements) newLine(open_.size() - 1);
        buffer_ += "</";
        buffer_ += open.name;
        buffer_ += '>';
    }
    open_.pop_back();
    flushIfFull();
}

void XmlWriter::element(std::string_view name, std::string_view text)
{
    start(name);
    this->text(text);
    end();
}

void XmlWriter::finish()
{
    while (!open_.empty())
        end();
    if (anything_) buffer_ += '\n';
    if (!buffer_.empty()) sink_(buffer_);
    buffer_.clear();
}

void XmlWriter::closeStartTag()
{
    if (!startTagOpen_) return;
    buffer_ += '>';
    startTagOpen_ = false;
}

void XmlWriter::newLine(std::size_t level)
{
    buffer_ += '\n';
    buffer_.append(2 * level, ' ');
}

void XmlWriter::flushIfFull()
{
    // Blocks go out only once the buffer reaches blockSize, so every block but the last is at
    // least 64 KiB.
    if (buffer_.size() < blockSize) return;
    sink_(buffer_);
    buffer_.clear();
}

std::string formatFixed(double value, int decimals)
{
    if (!std::isfinite(value)) return "0";
    std::array<char, 64> text{};
    const auto [end, ec] =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    if (ec != std::errc{}) return "0";
    std::string result(text.data(), end);
    // For example, -0.001 with 2 decimals gives "-0.00"; only '-', '0' and '.' remain, so the sign
    // is dropped, giving "0.00".
    if (result.front() == '-' && result.find_first_not_of("-0.") == std::string::npos) result.erase(0, 1);
    return result;
}

} // namespace tarvo::xml
