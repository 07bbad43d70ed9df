#include "sources/block_reader.h"

#include <cerrno>

namespace tarvo::sources {

BlockReader::BlockReader(std::FILE* file) : file_(file), block_(std::make_unique<char[]>(blockSize)) {}

void BlockReader::fill()
{
    if (pos_ < end_ || ended_) return;
    errno = 0;
    end_ = std::fread(block_.get(), 1, blockSize, file_);
    pos_ = 0;
    if (end_ == 0) {
        ended_ = true;
        if (std::ferror(file_)) {
            failed_ = true;
            error_ = errno;
        }
    }
}

std::string_view BlockReader::peek()
{
    fill();
    return {block_.get() + pos_, end_ - pos_};
}

std::string_view BlockReader::take()
{
    const std::string_view bytes = peek();
    pos_ = end_;
    return bytes;
}

} // namespace tarvo::sources
