#pragma once
// Naming the cause of a failed change where the system told it: a full disk, a volume mounted
// read-only. Steps report only that they failed; the file system counts the failures of these
// causes, and a mark taken before the change tells whether one of its steps failed so.

#include <cstdint>
#include <string>

#include "platform/FileSystem.h"

namespace registration {

class FailureMark {
public:
  /// Marks how many failures of each cause `fs` (which must outlive the mark) has counted.
  explicit FailureMark(const platform::FileSystem& fs) noexcept;

  /// `why` (what failed) with the cause put first when a step failed for one since the mark:
  /// "the disk that holds `folder` is full (why)". As it is otherwise, and when empty (the
  /// failure was shown some other way).
  std::string Explain(const std::string& why, const std::string& folder) const;

private:
  const platform::FileSystem& fs_;
  std::uint64_t diskFull_;
  std::uint64_t readOnlyVolume_;
};

} // namespace registration
