/*
 * Formats four fields of an order as one colon-separated text.
 */
#include "bridge/platform/Bill.h"

#include "data/util/Format.h"

std::string Bill::ToString() const {
  return OrvelHot::Format("{0}:{1}:{2}:{3}", userId, gid, OrderId, price);
}
