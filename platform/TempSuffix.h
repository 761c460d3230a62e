#pragma once
// The suffix of a temporary name beside a file, shared by every writer of the platform seam so
// that a later run recognises what any of them left behind.

#include <string>

namespace platform {

/// ".tmp-" and six letters or digits, different from one call to the next and from one
/// process to another.
std::string TempSuffix();

} // namespace platform
