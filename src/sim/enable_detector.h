#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvo::sim {

// Spots the enable command in what a program sends to the receiver: "#DGP 1"
// followed by a line end. Tarvo sends LF CR; a CR alone or CR LF counts too.
// The command may arrive split over any number of reads.
class EnableDetector {
  public:
    // Takes one received byte; true when it completes an enable command.
    bool take(std::uint8_t byte);

  private:
    std::size_t matched_ = 0; // bytes of "#DGP 1" matched so far
};

} // namespace tarvo::sim
