#pragma once
// The one error of hybrid-pack's work: bad input, an unreadable or unwritable file, an output that
// does not verify. what() is a complete message for the user; it names files, record fields and
// configuration keys, never a key or vector value. The commands print it and exit with status 1.
#include <stdexcept>

namespace hybrid_pack {

class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace hybrid_pack
