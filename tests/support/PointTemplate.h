#pragma once
// Template layers of any size for tests that run the whole program, written byte by byte so
// that they do not rest on the engine under test.

#include <cstdint>
#include <string>

namespace testsupport {

/// Writes a point layer of `points` features to `base` + ".shp", ".shx" and ".dbf". The table
/// takes the header and fields of the empty table at `emptyTable`; its first field numbers the
/// features from 1, the other fields are blank.
void WritePointTemplate(const std::string& base, std::int32_t points,
                        const std::string& emptyTable);

} // namespace testsupport
