// Arbitrary bytes as a .dbf table. Whatever loads must be written back as the input itself, but
// for the documented normalisations; load again and write back byte for byte the same; a record
// added and deleted again must leave no trace.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/FileSystem.h"
#include "platform/Today.h"
#include "shapefile/clsDbfFile.h"

using fuzzsupport::Check;
using fuzzsupport::ReadFile;

namespace {

// What the first write of a loaded table must be: the input up to the end of its records, with
// the date of writing, the record count as loaded, the reserved bytes of the header and of the
// descriptors zero and every name area zero after its first zero byte; then the end byte.
// Everything else, the bytes between the terminator and the records and every record (deleted
// ones too) included, is the input's.
std::vector<std::uint8_t> ExpectedFirstWrite(const std::uint8_t* data, std::size_t size,
                                             const clsDbfFile& dbf) {
  const clsDbfHeader& header = *dbf.Header();
  const std::size_t end =
      header.HeaderLength + static_cast<std::size_t>(dbf.RecordCount()) * header.RecordLength;
  Check(end <= size, "the records of a loaded table run past the input");
  std::vector<std::uint8_t> expected(data, data + end);
  expected[1] = 105;
  expected[2] = 3;
  expected[3] = 7;
  const auto count = static_cast<std::uint32_t>(dbf.RecordCount());
  for (int i = 0; i < 4; ++i)
    expected[4 + i] = static_cast<std::uint8_t>(count >> (8 * i));
  for (std::size_t at : {12, 13, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 30, 31})
    expected[at] = 0;
  for (std::size_t i = 0; i < dbf.Fields().size(); ++i) {
    std::uint8_t* d = expected.data() + 32 + 32 * i;
    for (std::size_t at = 0, zero = 0; at < 11; ++at) {
      zero = zero || d[at] == 0;
      if (zero)
        d[at] = 0;
    }
    for (std::size_t at : {12, 13, 14, 15, 18, 19, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30})
      d[at] = 0;
  }
  expected.push_back(0x1A);
  return expected;
}

void VisitValues(const clsDbfFile& dbf) {
  for (std::int32_t n = 1; n <= dbf.RecordCount(); ++n) {
    for (const auto& field : dbf.Fields())
      (void)dbf.Value(n, field.FieldName);
  }
  if (!dbf.Fields().empty())
    (void)dbf.Value(dbf.RecordCount() + 1, dbf.Fields()[0].FieldName);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The header carries the date of writing; a fixed one makes two writes comparable.
  platform::SetTodayOverride(platform::CivilDate{2005, 3, 7});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzzsupport::ScratchFolder() + "/input.dbf";
  fuzzsupport::WriteFile(path, data, size);

  clsDbfFile dbf(platform::NativeFileSystem());
  if (!dbf.Init(path))
    fuzzsupport::Fail("Init refused an existing file");
  if (!dbf.FileRead()) {
    Check(dbf.Header() == nullptr && dbf.RecordCount() == 0 && dbf.Fields().empty(),
          "a failed load kept data");
    Check(!dbf.LoadError().empty(), "a refusal without a reason");
    return 0;
  }
  Check(dbf.Header() != nullptr, "a loaded table has no header");
  VisitValues(dbf);

  Check(dbf.FileWrite(), "a loaded table could not be written back");
  const std::vector<std::uint8_t> first = ReadFile(path);
  Check(first == ExpectedFirstWrite(data, size, dbf),
        "the first write is not the input with the documented normalisations");

  clsDbfFile again(platform::NativeFileSystem());
  Check(again.Init(path) && again.FileRead(), "what FileWrite wrote does not load");
  Check(again.RecordCount() == dbf.RecordCount(), "the record count changed on reloading");
  Check(again.Fields().size() == dbf.Fields().size(), "the field count changed on reloading");
  Check(again.FileWrite(), "a reloaded table could not be written back");
  Check(ReadFile(path) == first, "the second round trip is not byte-identical to the first");

  if (!again.Fields().empty()) {
    const std::string& key = again.Fields().back().FieldName;
    (void)again.CurrentRec(key, "1");
    const std::int32_t count = again.RecordCount();
    if (again.Add(key + "=1")) {
      Check(again.RecordCount() == count + 1, "Add did not make one more record");
      Check(again.Delete(count + 1), "the record just added could not be deleted");
      Check(again.FileWrite(), "the table could not be written after an add was taken back");
      Check(ReadFile(path) == first, "an add taken back left a trace in the table");
    }
  }
  return 0;
}
