#include "shapefile/MadeRecordPool.h"

#include <algorithm>
#include <limits>
#include <new>

namespace shapefile {
namespace {

// Numbers are written seven bits to a byte, low bits first; the top bit says more follow.
std::size_t NumberBytes(std::uint32_t n) noexcept {
  std::size_t bytes = 1;
  for (; n >= 0x80; n >>= 7)
    ++bytes;
  return bytes;
}

std::uint8_t* WriteNumber(std::uint8_t* p, std::uint32_t n) noexcept {
  for (; n >= 0x80; n >>= 7)
    *p++ = static_cast<std::uint8_t>(n | 0x80);
  *p++ = static_cast<std::uint8_t>(n);
  return p;
}

// Each value is: field * 2 + (1 when blanks lead), the count of blanks when they do, the length
// of the rest, the rest.
std::size_t LeadingBlanks(std::string_view text) noexcept {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? text.size() : first;
}

} // namespace

PackedValue MadeRecordPool::ReadValue(const std::uint8_t*& p) noexcept {
  PackedValue value;
  const std::uint32_t tag = ReadNumber(p);
  value.field = tag >> 1;
  if (tag & 1)
    value.blanks = ReadNumber(p);
  const std::uint32_t length = ReadNumber(p);
  value.rest = std::string_view(reinterpret_cast<const char*>(p), length);
  p += length;
  return value;
}

std::uint32_t MadeRecordPool::ReadNumber(const std::uint8_t*& p) noexcept {
  std::uint32_t n = 0;
  for (int shift = 0;; shift += 7) {
    const std::uint8_t byte = *p++;
    n |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
    if (byte < 0x80)
      return n;
  }
}

MadeRecordPool::Handle MadeRecordPool::Store(std::span<const MadeValue> values) {
  std::size_t size = NumberBytes(static_cast<std::uint32_t>(values.size()));
  for (const MadeValue& value : values) {
    const std::size_t blanks = LeadingBlanks(value.text);
    const std::size_t rest = value.text.size() - blanks;
    size += NumberBytes(std::uint32_t{value.field} * 2 + 1) +
            (blanks > 0 ? NumberBytes(static_cast<std::uint32_t>(blanks)) : 0) +
            NumberBytes(static_cast<std::uint32_t>(rest)) + rest;
  }
  if (size > std::numeric_limits<std::uint32_t>::max())
    throw std::bad_alloc(); // a handle holds offsets of 32 bits
  // A record goes whole into the last block; one that does not fit starts a new block, as
  // large as the record when the record is larger than a block.
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < size) {
    std::vector<std::uint8_t> block;
    block.reserve(std::max(kBlockBytes, size));
    blocks_.push_back(std::move(block));
  }
  std::vector<std::uint8_t>& block = blocks_.back();
  const std::size_t at = block.size();
  block.resize(at + size); // within capacity: never moves, never throws
  std::uint8_t* p = WriteNumber(block.data() + at, static_cast<std::uint32_t>(values.size()));
  for (const MadeValue& value : values) {
    const std::size_t blanks = LeadingBlanks(value.text);
    p = WriteNumber(p, std::uint32_t{value.field} * 2 + (blanks > 0 ? 1 : 0));
    if (blanks > 0)
      p = WriteNumber(p, static_cast<std::uint32_t>(blanks));
    p = WriteNumber(p, static_cast<std::uint32_t>(value.text.size() - blanks));
    for (const char c : value.text.substr(blanks))
      *p++ = static_cast<std::uint8_t>(c);
  }
  last_ = (static_cast<Handle>(blocks_.size() - 1) << 32) | at;
  return last_;
}

const std::uint8_t* MadeRecordPool::Start(Handle handle) const noexcept {
  return blocks_[static_cast<std::size_t>(handle >> 32)].data() + (handle & 0xFFFFFFFFu);
}

std::optional<PackedValue> MadeRecordPool::Find(Handle handle, std::size_t field) const noexcept {
  const std::uint8_t* p = Start(handle);
  for (std::uint32_t count = ReadNumber(p); count > 0; --count) {
    const PackedValue value = ReadValue(p);
    if (value.field == field)
      return value;
  }
  return std::nullopt;
}

void MadeRecordPool::ForgetIfLast(Handle handle) noexcept {
  if (blocks_.empty() || handle != last_)
    return;
  std::vector<std::uint8_t>& block = blocks_.back();
  block.resize(static_cast<std::size_t>(handle & 0xFFFFFFFFu));
  if (block.empty())
    blocks_.pop_back();
  last_ = kNone;
}

void MadeRecordPool::Clear() noexcept {
  blocks_.clear();
  last_ = kNone;
}

} // namespace shapefile
