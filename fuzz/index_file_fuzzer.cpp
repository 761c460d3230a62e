// Arbitrary bytes as a .shx file. Whatever loads must be written back as its header (bytes 4 to
// 23 zero) and the entries its FileLength counts, load again and write back byte for byte the
// same; Add followed by Delete of that entry must leave no trace.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/FileSystem.h"
#include "shapefile/clsIndexFile.h"

using fuzzsupport::Check;
using fuzzsupport::ReadFile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzsupport::ScratchFolder() + "/input.shx";
  fuzzsupport::WriteFile(path, data, size);

  clsIndexFile shx(platform::NativeFileSystem());
  if (!shx.Init(path))
    fuzzsupport::Fail("Init refused an existing file");
  if (!shx.FileRead()) {
    Check(shx.Header() == nullptr && shx.RecordCount() == 0, "a failed load kept data");
    Check(!shx.LoadError().empty(), "a refusal without a reason");
    return 0;
  }
  Check(shx.Header() != nullptr, "a loaded file has no header");
  const std::int32_t count = shx.RecordCount();
  // No entry may come from bytes that are not in the file.
  Check(100 + 8 * static_cast<std::size_t>(count) <= size, "more entries than the file holds");
  for (std::int32_t n = 1; n <= count; ++n)
    Check(shx.Record(n).has_value(), "a held entry is missing");
  Check(!shx.Record(0) && !shx.Record(count + 1), "an entry outside the index");

  Check(shx.FileWrite(), "a loaded index could not be written back");
  const std::vector<std::uint8_t> first = ReadFile(path);
  std::vector<std::uint8_t> expected(data, data + 100 + 8 * static_cast<std::size_t>(count));
  std::fill(expected.begin() + 4, expected.begin() + 24, 0);
  Check(first == expected, "the first write is not the input with bytes 4 to 23 zero");

  clsIndexFile again(platform::NativeFileSystem());
  Check(again.Init(path) && again.FileRead(), "what FileWrite wrote does not load");
  Check(again.RecordCount() == count, "the entry count changed on reloading");
  Check(again.FileWrite(), "a reloaded index could not be written back");
  Check(ReadFile(path) == first, "the second round trip is not byte-identical to the first");

  if (again.Add(10)) {
    Check(again.RecordCount() == count + 1, "Add did not make one more entry");
    Check(again.Delete(count + 1), "the entry just added could not be deleted");
    Check(again.FileWrite(), "the index could not be written after an add was taken back");
    Check(ReadFile(path) == first, "an add taken back left a trace in the file");
  }

  // Offsets recomputed from whatever lengths the file held: refused or done, the result must
  // still be an index that loads.
  (void)again.SetOffset();
  Check(again.FileWrite(), "the index could not be written after SetOffset");
  clsIndexFile third(platform::NativeFileSystem());
  Check(third.Init(path) && third.FileRead(), "the index written after SetOffset does not load");
  return 0;
}
