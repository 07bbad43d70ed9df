#pragma once

#include <cstddef>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace tarvo::terminal {

// Keeps what the run writes to a stream (standard error) while a
// full-screen view owns the terminal, where it would tear the picture, and
// writes it to the stream when destroyed. The last line can be shown in the
// view's status line meanwhile. Thread-safe: any thread may write.
class StreamCapture {
  public:
    explicit StreamCapture(std::ostream& stream, std::size_t maxBytes = 64 * 1024);
    ~StreamCapture();
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    // The last line written that is not empty, control characters replaced.
    std::string lastLine() const;

  private:
    class Buffer final : public std::streambuf {
      public:
        explicit Buffer(std::size_t maxBytes) : maxBytes_(maxBytes) {}
        std::string lastLine() const;
        std::string take(std::size_t& dropped);

      protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;

      private:
        void append(const char* s, std::size_t n);

        mutable std::mutex mutex_;
        std::string text_;
        std::size_t dropped_ = 0;
        std::size_t maxBytes_;
    };

    std::ostream& stream_;
    Buffer buffer_;
    std::streambuf* previous_;
};

} // namespace tarvo::terminal
