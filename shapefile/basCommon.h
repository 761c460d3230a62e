#pragma once
// Byte-order helpers of the shapefile formats, whose lengths and record numbers are big-endian
// while everything else is little-endian.

#include <cstdint>

namespace basCommon {

/// The low 16 bits of `v` read as a signed number (-32768 ... 32767).
std::int16_t LowInteger(std::int32_t v) noexcept;

/// `v` with its two bytes exchanged.
std::int16_t SwapInteger(std::int16_t v) noexcept;

/// `v` with its four bytes in reverse order; its own inverse.
std::int32_t SwapLong(std::int32_t v) noexcept;

}  // namespace basCommon
