#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/text.h"

namespace tarvo::json {

// Writes one JSON text into a string: objects and arrays with their commas,
// strings and numbers as text.h writes them. The caller keeps the nesting
// right (a key before each member's value); nothing is checked.
class Writer {
  public:
    explicit Writer(std::string& out) : out_(out) {}

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    // A member's name; its value follows.
    void key(std::string_view name);

    void string(std::string_view utf8);
    void number(double value); // 6 decimals at most: formatNumber
    void integer(std::int64_t value);
    void count(std::uint64_t value);
    void boolean(bool value);
    void null();
    // A value already written as JSON.
    void raw(std::string_view json);

    // A member in one call: its name, then its value.
    void string(std::string_view name, std::string_view utf8)
    {
        key(name);
        string(utf8);
    }
    void number(std::string_view name, double value)
    {
        key(name);
        number(value);
    }
    void integer(std::string_view name, std::int64_t value)
    {
        key(name);
        integer(value);
    }
    void count(std::string_view name, std::uint64_t value)
    {
        key(name);
        count(value);
    }
    void boolean(std::string_view name, bool value)
    {
        key(name);
        boolean(value);
    }

  private:
    void open(char bracket);
    void close(char bracket);
    // The comma before a value, unless it is the first or a member's.
    void separate();

    std::string& out_;
    std::vector<bool> first_; // per open object or array: nothing in it yet
    bool afterKey_ = false;
};

} // namespace tarvo::json
