#include "terminal/stream_capture.h"

namespace tarvo::terminal {

StreamCapture::StreamCapture(std::ostream& stream, std::size_t maxBytes)
    : stream_(stream), buffer_(maxBytes), previous_(stream.rdbuf(&buffer_))
{
}

StreamCapture::~StreamCapture()
{
    stream_.rdbuf(previous_);
    std::size_t dropped = 0;
    const std::string text = buffer_.take(dropped);
    if (dropped > 0) stream_ << "(" << dropped << " earlier bytes of messages left out)\n";
    stream_ << text;
    stream_.flush();
}

std::string StreamCapture::lastLine() const
{
    return buffer_.lastLine();
}

void StreamCapture::Buffer::append(const char* s, std::size_t n)
{
    const std::lock_guard lock(mutex_);
    text_.append(s, n);
    if (text_.size() > maxBytes_) {
        // The newest messages are the ones that matter after a long run.
        const std::size_t excess = text_.size() - maxBytes_;
        text_.erase(0, excess);
        dropped_ += excess;
    }
}

StreamCapture::Buffer::int_type StreamCapture::Buffer::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    append(&ch, 1);
    return c;
}

std::streamsize StreamCapture::Buffer::xsputn(const char* s, std::streamsize n)
{
    if (n > 0) append(s, static_cast<std::size_t>(n));
    return n;
}

std::string StreamCapture::Buffer::lastLine() const
{
    const std::lock_guard lock(mutex_);
    std::size_t end = text_.size();
    while (end > 0 && (text_[end - 1] == '\n' || text_[end - 1] == '\r'))
        --end;
    const std::size_t newline = end == 0 ? std::string::npos : text_.rfind('\n', end - 1);
    const std::size_t begin = newline == std::string::npos ? 0 : newline + 1;
    std::string line = text_.substr(begin, end - begin);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return line;
}

std::string StreamCapture::Buffer::take(std::size_t& dropped)
{
    const std::lock_guard lock(mutex_);
    dropped = dropped_;
    return std::move(text_);
}

} // namespace tarvo::terminal
