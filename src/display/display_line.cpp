#include "display/display_line.h"

#include <algorithm>

namespace tarvo::display {

void DisplayLine::append(std::string_view text)
{
    const std::size_t room = capacity - length_;
    const std::size_t n = std::min(room, text.size());
    std::copy_n(text.data(), n, text_.data() + length_);
    length_ += n;
    text_[length_] = '\0';
}

void DisplayLine::append(char c)
{
    append(std::string_view(&c, 1));
}

} // namespace tarvo::display
