#pragma once

#include <cstdio>
#include <memory>
#include <string_view>

namespace tarvo::sources {

// An open stream read in large blocks. peek() shows the first bytes without
// using them up, so that an input's kind can be told from its start, on
// standard input too.
class BlockReader {
  public:
    static constexpr std::size_t blockSize = 1u << 16;

    explicit BlockReader(std::FILE* file);

    // The bytes of the block still to be taken, reading the next block when
    // none are left: empty at the end of the stream or on a read error.
    std::string_view peek();
    // The same bytes, taken.
    std::string_view take();

    // A read failed (not the end of the stream); error() is its errno.
    bool failed() const { return failed_; }
    int error() const { return error_; }

  private:
    void fill();

    std::FILE* file_;
    std::unique_ptr<char[]> block_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool ended_ = false;
    bool failed_ = false;
    int error_ = 0;
};

} // namespace tarvo::sources
