/*
 * Names a value's kind from its variant index, so the cases must follow the order of HostValue's
 * alternatives.
 */
#include "player/host/HostValue.h"

namespace player {

const char* HostValueKind(const HostValue& value) {
  switch (value.index()) {
    case 0:
      return "none";
    case 1:
      return "text";
    case 2:
      return "bool";
    case 3:
      return "int";
    default:
      return "bytes";
  }
}

}  // namespace player
