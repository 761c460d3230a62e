// Arbitrary bytes as a .shp file. Whatever loads must be written back as the input itself, but
// for the documented normalisations; load again and write back byte for byte the same; an added
// record taken off again must leave no trace.

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/FileSystem.h"
#include "shapefile/MapPoint.h"
#include "shapefile/clsMainFile.h"

using fuzzsupport::Check;
using fuzzsupport::ReadFile;

namespace {

// Reads every record through the public accessors, so that each decoded form is touched.
void VisitRecords(const clsMainFile& shp) {
  const std::int32_t count = shp.RecordCount();
  Check(count >= 0, "negative record count");
  for (std::int32_t n = 1; n <= count; ++n) {
    Check(shp.RecordHeader(n).has_value(), "a held record has no header");
    if (const auto line = shp.LineRecord(n)) {
      Check(line->PartsCount >= 0 && line->PointsCount >= 0, "negative part or point count");
    }
    (void)shp.PointRecord(n);
  }
  Check(!shp.RecordHeader(0) && !shp.RecordHeader(count + 1), "a record outside the file");
}

// Adds one feature of whichever kind the file takes, removes it again and checks that the
// file written then is `expected`.
void AddAndTakeBack(clsMainFile& shp, const std::vector<std::uint8_t>& expected,
                    const std::string& path) {
  const shapefile::MapPoint ring[] = {{0, 0}, {1, 0}, {0, 1}};
  const std::int32_t before = shp.RecordCount();
  std::int32_t added = shp.AddPoint({139.5, 35.25});
  if (added == 0)
    added = shp.AddLine(ring);
  if (added == 0)
    added = shp.AddPolygon(ring);
  if (added == 0) {
    Check(shp.RecordCount() == before, "a refused add changed the record count");
    return;
  }
  Check(shp.RecordCount() == before + 1, "an add did not make one more record");
  Check(shp.RemoveLastRecord(), "the record just added could not be removed");
  Check(shp.FileWrite(), "the file could not be written after an add was taken back");
  Check(ReadFile(path) == expected, "an add taken back left a trace in the file");
}

// What the first write of a loaded file must be: the input up to the end of its records (fewer
// than 8 bytes after them are no record), with bytes 4 to 23 zero, and a FileLength that
// counted the bytes after the records lowered to where they end.
std::vector<std::uint8_t> ExpectedFirstWrite(const std::uint8_t* data, std::size_t size) {
  const auto big = [&](std::size_t at) {
    return (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) |
           (std::uint32_t{data[at + 2]} << 8) | std::uint32_t{data[at + 3]};
  };
  std::size_t end = 100;
  while (end + 8 <= size)
    end += 8 + 2 * std::size_t{big(end + 4)};
  Check(end <= size, "the records of a loaded file run past the input");
  std::vector<std::uint8_t> expected(data, data + end);
  std::fill(expected.begin() + 4, expected.begin() + 24, 0);
  if (end != size && std::uint64_t{big(24)} * 2 == size) {
    const auto words = static_cast<std::uint32_t>(end / 2);
    for (int i = 0; i < 4; ++i)
      expected[24 + i] = static_cast<std::uint8_t>(words >> (8 * (3 - i)));
  }
  return expected;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzsupport::ScratchFolder() + "/input.shp";
  fuzzsupport::WriteFile(path, data, size);

  clsMainFile shp(platform::NativeFileSystem());
  if (!shp.Init(path))
    fuzzsupport::Fail("Init refused an existing file");
  if (!shp.FileRead()) {
    Check(shp.FileHeader() == nullptr && shp.RecordCount() == 0, "a failed load kept data");
    Check(!shp.LoadError().empty(), "a refusal without a reason");
    return 0;
  }
  Check(shp.FileHeader() != nullptr, "a loaded file has no header");
  VisitRecords(shp);

  Check(shp.FileWrite(), "a loaded file could not be written back");
  const std::vector<std::uint8_t> first = ReadFile(path);
  Check(first == ExpectedFirstWrite(data, size),
        "the first write is not the input with the documented normalisations");

  clsMainFile again(platform::NativeFileSystem());
  Check(again.Init(path) && again.FileRead(), "what FileWrite wrote does not load");
  Check(again.RecordCount() == shp.RecordCount(), "the record count changed on reloading");
  Check(again.FileWrite(), "a reloaded file could not be written back");
  Check(ReadFile(path) == first, "the second round trip is not byte-identical to the first");

  AddAndTakeBack(again, first, path);

  // Refreshing the box may refuse (no record to start from, a record of another kind); what
  // is written afterwards must still load.
  try {
    again.GetBound();
  } catch (const std::exception&) {
  }
  Check(again.FileWrite(), "the file could not be written after GetBound");
  clsMainFile third(platform::NativeFileSystem());
  Check(third.Init(path) && third.FileRead(), "the file written after GetBound does not load");
  return 0;
}
