#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::xml {

// Appends `text` (UTF-8) to `out` as XML 1.0 character data: & < > " '
// escaped; tab, LF and CR as character references in an attribute (a parser
// would otherwise turn them into spaces), CR also in text (a parser would
// turn it into LF); characters XML 1.0 forbids (controls other than tab, LF
// and CR, U+FFFE, U+FFFF) and bytes that are not UTF-8 left out.
void appendEscaped(std::string& out, std::string_view text, bool inAttribute);

// Writes one XML document, element by element, to a sink in blocks. Names
// are the caller's constants; every attribute value and every text goes
// through appendEscaped, so radio text can never break the document.
// Elements that hold elements are indented two spaces a level; an element
// holding only text stays on one line.
class XmlWriter {
  public:
    // Gets the document in blocks of about 64 KiB, in order.
    using Sink = std::function<void(std::string_view)>;

    explicit XmlWriter(Sink sink) : sink_(std::move(sink)) {}
    XmlWriter(const XmlWriter&) = delete;
    XmlWriter& operator=(const XmlWriter&) = delete;

    // <?xml version="1.0" encoding="UTF-8"?>
    void declaration();
    // Opens <name; attributes may follow until the next start, text or end.
    void start(std::string_view name);
    void attribute(std::string_view name, std::string_view value);
    void text(std::string_view text);
    // Closes the innermost open element (as <name/> when it is empty).
    void end();
    // <name>text</name>
    void element(std::string_view name, std::string_view text);

    // Closes every open element, ends the last line and gives the rest to
    // the sink.
    void finish();
    std::size_t depth() const { return open_.size(); }

  private:
    struct Open {
        std::string name;
        bool hasElements = false;
    };
    void closeStartTag();
    void newLine(std::size_t level);
    void flushIfFull();

    Sink sink_;
    std::string buffer_;
    std::vector<Open> open_;
    bool startTagOpen_ = false;
    bool anything_ = false;
};

// A number as XML wants it: '.' for the decimal point whatever the locale,
// `decimals` digits after it, no exponent, never "-0".
std::string formatFixed(double value, int decimals);

} // namespace tarvo::xml
