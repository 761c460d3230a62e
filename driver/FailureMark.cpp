/*
 * Puts the cause, a full disk or a read-only volume, in front of a failure message when the file
 * system's count of such failures has moved since construction.
 */
#include "driver/FailureMark.h"

#include "messages/Texts.h"

namespace registration {

using platform::FailureCause;

FailureMark::FailureMark(const platform::FileSystem& fs) noexcept
    : fs_(fs), diskFull_(fs.Failures(FailureCause::DiskFull)),
      readOnlyVolume_(fs.Failures(FailureCause::ReadOnlyVolume)) {}

std::string FailureMark::Explain(const std::string& why, const std::string& folder) const {
  if (why.empty())
    return why;
  // Tested first, so a full disk is named when both counts moved.
  if (fs_.Failures(FailureCause::DiskFull) != diskFull_)
    return texts::Say(texts::Key::DiskFull, {folder, why});
  if (fs_.Failures(FailureCause::ReadOnlyVolume) != readOnlyVolume_)
    return texts::Say(texts::Key::VolumeReadOnly, {folder, why});
  return why;
}

} // namespace registration
