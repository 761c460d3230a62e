#pragma once
// The version of the programs, as the build names it.

#include <string_view>

namespace registration {

/// The version, e.g. "1.1.0".
std::string_view Version() noexcept;

} // namespace registration
