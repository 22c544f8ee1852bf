/*
 * Where one probe stands; InvalidUrl doubles as the state after Reset.
 */
#pragma once
#include <cstdint>

namespace OrvelHot::SSOTester {

enum class TestStatus : std::int32_t { InvalidUrl = 0, Pending = 1, Timeout = 2, Success = 3, Error = 4 };

}  // namespace OrvelHot::SSOTester
