/*
 * Reverses the bytes of 16-bit and 32-bit integers, the wider swap being built from two narrower
 * ones.
 */
#include "shapefile/basCommon.h"

namespace basCommon {

std::int16_t LowInteger(std::int32_t v) noexcept {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(v & 0xFFFF));
}

std::int16_t SwapInteger(std::int16_t v) noexcept {
  const auto u = static_cast<std::uint16_t>(v);
  const auto low = static_cast<std::int32_t>(u & 0xFF);
  const auto high = static_cast<std::int32_t>(u >> 8);
  // `low * 256` can reach 65280, past the signed range, so LowInteger wraps it first.
  return static_cast<std::int16_t>(LowInteger(low * 256) | high);
}

std::int32_t SwapLong(std::int32_t v) noexcept {
  const auto u = static_cast<std::uint32_t>(v);
  const auto upper = static_cast<std::int16_t>(static_cast<std::uint16_t>(u >> 16));
  const std::int16_t lower = LowInteger(v);
  // Going through uint16_t stops a negative half from spreading sign bits: 0x12345678 gives
  // 0x78563412.
  const auto high = static_cast<std::uint32_t>(static_cast<std::uint16_t>(SwapInteger(lower)));
  const auto low = static_cast<std::uint32_t>(static_cast<std::uint16_t>(SwapInteger(upper)));
  return static_cast<std::int32_t>((high << 16) | low);
}

}  // namespace basCommon
