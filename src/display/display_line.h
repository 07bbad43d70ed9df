#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tarvo::display {

// One line of 8-bit text (Windows-1252; the degree sign is 0xB0) for the
// traffic list. Formatted into a fixed area of 200 bytes, terminator included;
// appending past that is cut off, never overflows.
class DisplayLine {
  public:
    static constexpr std::size_t capacity = 199;

    DisplayLine() = default;
    explicit DisplayLine(std::string_view text) { append(text); }

    void append(std::string_view text);
    void append(char c);

    std::string_view view() const { return {text_.data(), length_}; }
    const char* c_str() const { return text_.data(); }
    std::size_t size() const { return length_; }

    friend bool operator==(const DisplayLine& a, const DisplayLine& b) { return a.view() == b.view(); }

  private:
    std::array<char, capacity + 1> text_{};
    std::size_t length_ = 0;
};

// Where display lines go: the traffic list of the window, or standard output.
class DisplaySink {
  public:
    virtual ~DisplaySink() = default;
    // Appends one line at the end; the sink keeps its own copy.
    virtual void addLine(const DisplayLine& line) = 0;
    // False for a sink that drops every line, so that nobody decodes lines
    // for it (tarvo-cli writing JSON instead).
    virtual bool takesLines() const { return true; }
};

// The sink of a run that shows no display lines.
class NoDisplayLines final : public DisplaySink {
  public:
    void addLine(const DisplayLine&) override {}
    bool takesLines() const override { return false; }
};

} // namespace tarvo::display
