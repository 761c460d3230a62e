#pragma once
// The code page 932 mapping compiled into the program, both directions, as constant data: there
// is nothing to load, open or build at run time. The data (CodePage932Table.cpp) is generated
// from GNU libc's iconv "CP932" by cp932-table/generate.cpp, so it maps exactly as that
// converter does, compatibility mappings and preferred codes of duplicates included.

#include <cstddef>
#include <cstdint>

#include "platform/CodePage932.h"

namespace platform::cp932 {

/// What the decoding tables hold for a byte or byte pair that is no character. U+FFFF is a
/// noncharacter, so no code maps to it.
inline constexpr char16_t kNoCharacter = 0xFFFF;

/// What the encoding table holds for a character without a code. 0xFFFF cannot be a code: 0xFF
/// is no lead byte.
inline constexpr std::uint16_t kNoCode = 0xFFFF;

/// Second bytes of double-byte codes lie in 0x40-0xFC.
inline constexpr unsigned kFirstTrailByte = 0x40;
inline constexpr unsigned kLastTrailByte = 0xFC;
inline constexpr std::size_t kDoubleByteColumns = kLastTrailByte - kFirstTrailByte + 1;
/// Lead bytes 0x81-0x9F and 0xE0-0xFC.
inline constexpr std::size_t kLeadByteCount = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);

/// The row of a lead byte (IsCp932LeadByte(lead) must hold) in kDoubleByte.
constexpr std::size_t LeadRow(std::uint8_t lead) noexcept {
  return lead <= 0x9F ? lead - 0x81u : lead - 0xE0u + (0x9F - 0x81 + 1);
}

/// The character of each single byte; kNoCharacter for lead bytes and unused bytes.
extern const char16_t kSingleByte[256];

/// The character of each double-byte code, by LeadRow(lead) and trail - kFirstTrailByte.
extern const char16_t kDoubleByte[kLeadByteCount][kDoubleByteColumns];

/// The code of each character of the Basic Multilingual Plane (none outside it has one):
/// kEncodeCode[kEncodeBlock[c >> 8]][c & 0xFF]. A code below 0x100 is one byte; any other is
/// two, the lead byte in the high eight bits. Row 0 of kEncodeCode is all kNoCode.
extern const std::uint8_t kEncodeBlock[256];
extern const std::uint16_t kEncodeCode[][256];

/// Whether each code comes back unchanged from its character (it decodes, and it is the code
/// its character encodes to: of two codes for one character only the preferred one does), as
/// bits indexed by byte value, bit b % 32 of word b / 32: single bytes, and byte pairs by
/// LeadRow(lead) and trail byte.
extern const std::uint32_t kRoundTripSingle[8];
extern const std::uint32_t kRoundTripPair[kLeadByteCount][8];

/// The character of the single byte `byte`, or kNoCharacter.
inline char16_t DecodeSingle(std::uint8_t byte) noexcept {
  return kSingleByte[byte];
}

/// The character of the double-byte code `lead` `trail` (IsCp932LeadByte(lead) must hold), or
/// kNoCharacter.
inline char16_t DecodePair(std::uint8_t lead, std::uint8_t trail) noexcept {
  if (trail < kFirstTrailByte || trail > kLastTrailByte)
    return kNoCharacter;
  return kDoubleByte[LeadRow(lead)][trail - kFirstTrailByte];
}

/// True when the single byte `byte` decodes and comes back unchanged.
inline bool RoundTripsSingle(std::uint8_t byte) noexcept {
  return (kRoundTripSingle[byte >> 5] >> (byte & 31)) & 1;
}

/// True when the double-byte code `lead` `trail` (IsCp932LeadByte(lead) must hold) decodes and
/// comes back unchanged.
inline bool RoundTripsPair(std::uint8_t lead, std::uint8_t trail) noexcept {
  return (kRoundTripPair[LeadRow(lead)][trail >> 5] >> (trail & 31)) & 1;
}

/// The code of the Unicode scalar value `c`, or kNoCode.
inline std::uint16_t Encode(char32_t c) noexcept {
  if (c > 0xFFFF)
    return kNoCode;
  return kEncodeCode[kEncodeBlock[c >> 8]][c & 0xFF];
}

} // namespace platform::cp932
