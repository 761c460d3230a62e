#pragma once
// dBASE header patches for templates changed byte by byte, in tests: field i's descriptor
// starts at 32 + 32 * i; its name takes 11 bytes, its type is byte 11, its width byte 16 and
// its decimals byte 17. Made for tables without records (the records are not rebuilt).

#include <cstdint>
#include <vector>

namespace testsupport {

/// Sets field `field`'s (0-based) width and decimals, and the record length to match.
void SetFieldWidth(std::vector<std::uint8_t>& dbf, int field, int width, int decimals);

/// Renames field `field` (0-based) to `name` (at most 10 characters).
void RenameField(std::vector<std::uint8_t>& dbf, int field, const char* name);

/// Swaps the descriptors of fields `a` and `b` (0-based): their order in the records changes.
void SwapFields(std::vector<std::uint8_t>& dbf, int a, int b);

} // namespace testsupport
