// Arbitrary bytes as a .dbf table. Whatever loads must be written back as a table whose size
// its own fields account for, load again and write back byte for byte the same; a record added
// and deleted again must leave no trace.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/Today.h"
#include "shapefile/clsDbfFile.h"

using fuzzsupport::Check;
using fuzzsupport::ReadFile;

namespace {

// The size a written table must have: header, descriptors, terminator, records, end byte.
std::size_t WrittenSize(const clsDbfFile& dbf) {
  std::size_t recordLength = 1;
  for (const auto& field : dbf.Fields())
    recordLength += field.FieldLength;
  return 32 + 32 * dbf.Fields().size() + 1 +
         static_cast<std::size_t>(dbf.RecordCount()) * recordLength + 1;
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

  clsDbfFile dbf;
  if (!dbf.Init(path))
    fuzzsupport::Fail("Init refused an existing file");
  if (!dbf.FileRead()) {
    Check(dbf.Header() == nullptr && dbf.RecordCount() == 0 && dbf.Fields().empty(),
          "a failed load kept data");
    return 0;
  }
  Check(dbf.Header() != nullptr, "a loaded table has no header");
  VisitValues(dbf);

  Check(dbf.FileWrite(), "a loaded table could not be written back");
  const std::vector<std::uint8_t> first = ReadFile(path);
  Check(first.size() == WrittenSize(dbf), "the written table's size disagrees with its fields");

  clsDbfFile again;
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
