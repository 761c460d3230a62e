#pragma once
// The values of the table records made by edits, packed. A million added records would
// otherwise cost a small vector and a string apiece, several times the bytes they write.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shapefile {

/// One value of a made record: the field's position in the table and its text (UTF-8).
struct MadeValue {
  std::uint16_t field = 0;
  std::string_view text;
};

/// A value as the pool gives it back: `blanks` spaces, then `rest`.
struct PackedValue {
  std::size_t field = 0;
  std::size_t blanks = 0;
  std::string_view rest;

  std::string Text() const { return std::string(blanks, ' ').append(rest); }
};

/// Holds records as blobs in large blocks; a record is known by the 48-bit handle Store
/// returns. Blocks are never moved or grown, so a growing pool is never copied whole. The
/// blanks that right-align a number in its field are kept as their count.
/// Copyable: a copy is independent.
class MadeRecordPool {
public:
  using Handle = std::uint64_t;

  /// Stores a record of `values` (in the order given) and returns its handle. Throws
  /// std::bad_alloc when memory runs out, leaving the pool as it was.
  Handle Store(std::span<const MadeValue> values);
  /// The text record `handle` holds for `field`, the first one given; std::nullopt for none.
  /// Valid until the pool changes.
  std::optional<PackedValue> Find(Handle handle, std::size_t field) const noexcept;
  /// Calls `take(value)` with each PackedValue of record `handle`, in the order given.
  template <typename Take> void ForEach(Handle handle, Take take) const;
  /// Gives back the space of record `handle` when it is the latest stored and not yet given back.
  void ForgetIfLast(Handle handle) noexcept;
  void Clear() noexcept;

private:
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
  const std::uint8_t* Start(Handle handle) const noexcept;
  static std::uint32_t ReadNumber(const std::uint8_t*& p) noexcept;
  static PackedValue ReadValue(const std::uint8_t*& p) noexcept;

  static constexpr Handle kNone = ~Handle{0};

  std::vector<std::vector<std::uint8_t>> blocks_;
  Handle last_ = kNone; ///< the latest record stored, while it may still be forgotten
};

template <typename Take> void MadeRecordPool::ForEach(Handle handle, Take take) const {
  const std::uint8_t* p = Start(handle);
  for (std::uint32_t count = ReadNumber(p); count > 0; --count)
    take(ReadValue(p));
}

} // namespace shapefile
