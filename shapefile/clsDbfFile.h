#pragma once
// The attribute table of a layer: a dBASE .dbf file in code page 932. Its header, fields and
// the records made by edits are held in memory; the records read stay in the file, which the
// table keeps open from FileRead on.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
class ReadableFile;
}

/// The 32-byte table header as read; the date is stamped afresh on writing.
class clsDbfHeader {
 public:
  std::uint8_t Info = 0;
  std::uint8_t UpDateY = 0;  ///< year of last update minus 1900
  std::uint8_t UpDateM = 0;
  std::uint8_t UpDateD = 0;
  std::int32_t RecordCount = 0;
  std::int16_t HeaderLength = 0;  ///< bytes before the first record
  std::int16_t RecordLength = 0;  ///< bytes per record, deletion flag included
  std::uint8_t TranFlg = 0;
  std::uint8_t AngoFlg = 0;
  std::uint8_t MdxFlg = 0;
  std::uint8_t LangDriverID = 0;  ///< 0x13: code page 932
};

/// One 32-byte field descriptor.
class clsDbfField {
 public:
  std::string FieldName;          ///< UTF-8
  std::uint8_t FieldType = 0;     ///< dBASE type letter: 'C', 'N', 'F', 'D', 'L' ...
  std::uint8_t FieldLength = 0;   ///< width in bytes
  std::uint8_t SyosuLength = 0;   ///< decimals of a numeric field
  std::uint8_t WorkID = 0;
  std::uint8_t MdxFlg = 0;
};

/// Loads, edits and saves a .dbf table. Record numbers are 1-based positions. No operation
/// lets an error out. Copyable: a copy is an independent snapshot. A file changed in place by
/// someone else after FileRead no longer yields the values of its records, and is not written.
class clsDbfFile {
 public:
  /// Clears the object and takes `sPath` when a plain file exists there.
  bool Init(const std::string& sPath) noexcept;
  /// Loads the whole table; false (nothing held) on any failure.
  bool FileRead() noexcept;
  /// Writes the whole table through a temporary file renamed over the path, stamping today's
  /// date; the previous file survives any failure.
  bool FileWrite() noexcept;
  /// Appends a record built from the attribute string `strAttr` (name=value pairs separated by
  /// tabs), numbering the first field itself unless `blnNotIDFlg`. False, with nothing changed,
  /// when `strAttr` is not UTF-8 or a value to be stored holds text code page 932 cannot.
  bool Add(const std::string& strAttr, bool blnNotIDFlg = false) noexcept;
  /// Replaces record `vlngEditIndex` by one built from `strAttr`, keeping its ID unless
  /// `vblnNotIDFlg`. Refuses text code page 932 cannot hold, as Add does.
  bool Edit(const std::string& strAttr, std::int32_t vlngEditIndex, bool vblnNotIDFlg) noexcept;
  /// Removes record `Index`; later records move up one number.
  bool Delete(std::int32_t Index) noexcept;
  /// The number of the first record whose value under field `sKey` equals `sVal` (both
  /// trimmed of spaces), 0 for none; stops at the first record without such a value.
  std::int32_t CurrentRec(const std::string& sKey, const std::string& sVal) noexcept;

  /// The held header, nullptr before a successful FileRead.
  const clsDbfHeader* Header() const noexcept;
  /// The fields in file order (empty when nothing is loaded).
  const std::vector<clsDbfField>& Fields() const noexcept;
  std::int32_t RecordCount() const noexcept;
  /// The value (UTF-8) of record `n` under `fieldName` (letter case ignored): as read, padding
  /// included, for a record from the file; as stored by Add or Edit otherwise. std::nullopt
  /// when the record holds no value for that field.
  std::optional<std::string> Value(std::int32_t n, std::string_view fieldName) const;

 private:
  void ClearData() noexcept;
  static void StringToByte(const std::string& text, std::array<std::uint8_t, 11>& nameArea);
  static std::string FuncFormatString(const std::string& text, std::uint8_t width);

  // Where a record's values live. Records read from the file stay as their bytes in the file,
  // which the table keeps open, and are read and decoded only when asked for; records made by
  // Add and Edit hold just the values they were given.
  enum class RecordSource : std::uint8_t {
    File,     ///< a live record of the file: `index` is its position in the file
    Deleted,  ///< a record the file marks deleted: no values at all
    Memory,   ///< made by Add or Edit: `index` is its slot in colMemoryRecord
  };
  struct RecordRef {
    std::uint32_t index = 0;
    RecordSource source = RecordSource::Deleted;
    /// A File record whose bytes go back unchanged: a live flag and values that read and write
    /// back the same.
    bool asRead = false;
  };
  /// Values by field position, in the order they were given.
  using MemoryRecord = std::vector<std::pair<std::uint16_t, std::string>>;

  std::optional<std::string> FieldValue(std::size_t record, std::size_t field) const;
  /// Where record `index` of the file starts in it.
  std::uint64_t FileRecordOffset(std::uint32_t index) const noexcept;
  int FindField(std::string_view name) const;
  std::optional<std::string> ValueForField(std::size_t field, std::string_view text) const;
  static void AppendFieldBytes(std::string_view text, std::uint8_t width,
                               std::vector<std::uint8_t>& out);

  std::optional<clsDbfHeader> mHeader;
  std::vector<clsDbfField> colField;
  std::vector<std::string> colFieldKey;         ///< UpperCaseKey of each FieldName
  std::vector<std::uint32_t> colFieldOffset;    ///< where each field starts after the flag byte
  std::vector<RecordRef> colRecord;
  std::vector<MemoryRecord> colMemoryRecord;
  /// The file as read, open for reading its records; shared by copies of the object.
  std::shared_ptr<const platform::ReadableFile> mFile;
  /// The file's bytes before its first record: header, descriptors and terminator.
  std::vector<std::uint8_t> colHeadByte;
  std::size_t mFirstRecordOffset = 0;
  std::size_t mRecordBytes = 0;  ///< flag byte plus every FieldLength
  std::string strPath;
};
