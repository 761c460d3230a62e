#pragma once
// The attribute table of a layer: a dBASE .dbf file in code page 932 or UTF-8, as the layer
// declares. Its header, fields and the records made by edits are held in memory; the records
// read stay in the file, which the table keeps open from FileRead on.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shapefile/AttributeString.h"
#include "shapefile/MadeRecordPool.h"
#include "shapefile/TableEncoding.h"

namespace platform {
class FileSystem;
class ReadableFile;
} // namespace platform

/// The 32-byte table header as read; the date is stamped afresh on writing.
class clsDbfHeader {
public:
  std::uint8_t Info = 0;
  std::uint8_t UpDateY = 0; ///< year of last update minus 1900
  std::uint8_t UpDateM = 0;
  std::uint8_t UpDateD = 0;
  std::int32_t RecordCount = 0;
  std::uint16_t HeaderLength = 0; ///< bytes before the first record (up to 65535)
  std::uint16_t RecordLength = 0; ///< bytes per record, deletion flag and any padding included
  std::uint8_t TranFlg = 0;
  std::uint8_t AngoFlg = 0;
  std::uint8_t MdxFlg = 0;
  std::uint8_t LangDriverID = 0; ///< 0x13: code page 932
};

/// One 32-byte field descriptor.
class clsDbfField {
public:
  std::string FieldName;        ///< UTF-8
  std::uint8_t FieldType = 0;   ///< dBASE type letter: 'C', 'N', 'F', 'D', 'L' ...
  std::uint8_t FieldLength = 0; ///< width in bytes
  std::uint8_t SyosuLength = 0; ///< decimals of a numeric field
  std::uint8_t WorkID = 0;
  std::uint8_t MdxFlg = 0;
};

/// Why the record an attribute string asks for cannot be stored.
struct clsDbfMisfit {
  std::string FieldName;        ///< the field whose value does not fit; empty when the cause
                                ///< is not one field's (no table loaded, text not UTF-8, ...)
  std::uint8_t FieldLength = 0; ///< that field's width in bytes
  std::string Value;            ///< what the field would have to hold (UTF-8), when known
  std::string Reason;           ///< the cause in words
};

/// Loads, edits and saves a .dbf table. Record numbers are 1-based positions. No operation
/// lets an error out. Copyable: a copy is an independent snapshot. A file changed in place by
/// someone else after FileRead no longer yields the values of its records, and is not written.
///
/// Layouts: records start at HeaderLength, which may leave bytes after the field terminator
/// (kept as read); RecordLength may exceed the fields' widths (the padding of each record is
/// kept, and blank in new ones). Records read from the file, deleted ones included, are written
/// back byte for byte; only records made by Add and Edit are built anew.
class clsDbfFile {
public:
  /// A table whose reads and writes all go through `files`, which must outlive it.
  explicit clsDbfFile(platform::FileSystem& files) noexcept : mFiles(&files) {}

  /// Clears the object and takes `sPath` when a plain file exists there. Forgets an encoding
  /// declared with DeclareCpg.
  bool Init(const std::string& sPath) noexcept;
  /// Tells the table the text of the .cpg file of its layer (std::nullopt: the layer has
  /// none), for a table loaded from a copy away from its layer. Without this call FileRead
  /// looks for a .cpg file beside the table's own path.
  void DeclareCpg(std::optional<std::string> cpgText) noexcept;
  /// Loads the whole table; false (nothing held, LoadError saying why) on any failure or on a
  /// layout the table cannot keep.
  bool FileRead() noexcept;
  /// Loads the header and the fields only, leaving the records unread in the file: for
  /// appending records behind them (AppendRecord) at a cost that does not grow with the table.
  /// RecordCount counts the file's records; Value knows only the last. Add, Edit, Delete,
  /// CurrentRec and FileWrite refuse such a table: its records are written by the caller, from
  /// the file (FileRecordsOffset, FileRecordsBytes) behind HeadBytes, then the appended ones.
  bool FileReadHead() noexcept;
  /// Writes the whole table through a temporary file renamed over the path, stamping today's
  /// date; the previous file survives any failure.
  bool FileWrite() noexcept;
  /// Appends a record built from the attribute string `strAttr` (name=value pairs separated by
  /// tabs), numbering the first field itself unless `blnNotIDFlg`. False, with nothing changed,
  /// whenever AddMisfit finds something.
  bool Add(const std::string& strAttr, bool blnNotIDFlg = false) noexcept;
  /// Replaces record `vlngEditIndex` by one built from `strAttr`, keeping its ID unless
  /// `vblnNotIDFlg`. Refuses values that do not fit, as Add does.
  bool Edit(const std::string& strAttr, std::int32_t vlngEditIndex, bool vblnNotIDFlg) noexcept;
  /// For a table loaded with FileReadHead: makes the record Add(strAttr) would append into
  /// RecordLength bytes at the end of `out` and counts it without holding it (the next one's ID
  /// follows its ID). False, with nothing counted, when Add would refuse it.
  bool AppendRecord(const std::string& strAttr, std::vector<std::uint8_t>& out) noexcept;
  /// As AppendRecord(strAttr, out) for the name/value pairs `values` of an attribute string,
  /// written at `out` (RecordLength bytes): the same record, without making the string and
  /// reading it back. False, with nothing counted, when a value is not UTF-8 or Add would refuse.
  bool AppendRecord(std::span<const shapefile::AttributePair> values, std::uint8_t* out) noexcept;
  /// The bytes before the records, as FileWrite writes them for the table as it stands: today's
  /// date and RecordCount. Empty when nothing is loaded.
  std::vector<std::uint8_t> HeadBytes() const;
  /// Where the file's records start in it (HeaderLength), and, for a table loaded with
  /// FileReadHead, how many bytes its records take.
  std::uint64_t FileRecordsOffset() const noexcept;
  std::uint64_t FileRecordsBytes() const noexcept;
  /// The file read, kept open; nullptr before a successful load.
  std::shared_ptr<const platform::ReadableFile> File() const noexcept;
  /// Removes record `Index`; later records move up one number.
  bool Delete(std::int32_t Index) noexcept;
  /// The number of the first record whose value under field `sKey` equals `sVal` (both
  /// trimmed of spaces), 0 for none; stops at the first record without such a value.
  std::int32_t CurrentRec(const std::string& sKey, const std::string& sVal) noexcept;

  /// What would stop Add(strAttr, blnNotIDFlg) now, without changing anything: a number (or
  /// the new ID) wider than its field, text the table's encoding cannot hold, no ID to follow,
  /// no table loaded. std::nullopt when Add would succeed. Text longer than its field is no
  /// misfit: it is cut to the field's width.
  std::optional<clsDbfMisfit> AddMisfit(const std::string& strAttr,
                                        bool blnNotIDFlg = false) const noexcept;

  /// The held header, nullptr before a successful FileRead.
  const clsDbfHeader* Header() const noexcept;
  /// The fields in file order (empty when nothing is loaded).
  const std::vector<clsDbfField>& Fields() const noexcept;
  std::int32_t RecordCount() const noexcept;
  /// The encoding the loaded table's text is in.
  shapefile::TableEncoding Encoding() const noexcept;
  /// Why the last FileRead failed; empty after a successful one.
  std::string_view LoadError() const noexcept;
  /// The value (UTF-8) of record `n` under `fieldName` (letter case ignored): as read, padding
  /// included, for a record from the file; as stored by Add or Edit otherwise. std::nullopt
  /// when the record holds no value for that field (a record the file marks deleted holds none).
  std::optional<std::string> Value(std::int32_t n, std::string_view fieldName) const;

private:
  void ClearData() noexcept;
  void StringToByte(const std::string& text, std::array<std::uint8_t, 11>& nameArea) const;
  std::string FuncFormatString(const std::string& text, std::uint8_t width) const;

  // Where a record's values live. Records read from the file stay as their bytes in the file,
  // which the table keeps open, and are read and decoded only when asked for; records made by
  // Add and Edit hold just the values they were given.
  // Of the same type as RecordRef's index, so that the two share eight bytes under every
  // compiler's layout of bit-fields (Windows starts a new unit where the type changes).
  enum class RecordSource : std::uint64_t {
    File,    ///< a live record of the file: `index` is its position in the file
    Deleted, ///< a record the file marks deleted: no values; `index` as for File
    Memory,  ///< made by Add or Edit: `index` is its handle in colMadeRecord
  };
  struct RecordRef {
    RecordRef() = default;
    RecordRef(std::uint64_t at, RecordSource from) : index(at), source(from) {}
    std::uint64_t index : 56 = 0;
    RecordSource source : 8 = RecordSource::Deleted;
  };
  static_assert(sizeof(RecordRef) == 8, "a record reference per record of a large table");
  /// Values by field position, in the order they were given.
  using MemoryRecord = std::vector<std::pair<std::uint16_t, std::string>>;
  /// Stores `record` in colMadeRecord; its handle.
  shapefile::MadeRecordPool::Handle StoreMade(const MemoryRecord& record);
  /// Writes made record `handle` as the bytes of a table record at `out` (RecordLength bytes).
  void EncodeMade(shapefile::MadeRecordPool::Handle handle, std::uint8_t* out) const;
  /// Writes `record` as the bytes of a table record at `out`, as EncodeMade writes it once
  /// stored.
  void EncodeRecord(const MemoryRecord& record, std::uint8_t* out) const;
  /// Writes the bytes field `field` receives for `text` at `at` (the field already blank).
  void EncodeValue(std::size_t field, std::string_view text, std::uint8_t* at) const;

  /// FileRead's and FileReadHead's work.
  bool Load(bool headOnly) noexcept;
  /// Their work once the layer's .cpg text (if any) is known.
  bool ReadTable(const std::optional<std::string>& cpg, bool headOnly);
  std::optional<std::string> FieldValue(std::size_t record, std::size_t field) const;
  std::optional<std::string> ValueOf(const RecordRef& ref, std::size_t field) const;
  /// The value of the last record (held, unheld or appended) under `field`.
  std::optional<std::string> LastValue(std::size_t field) const;
  /// Where record `index` of the file starts in it.
  std::uint64_t FileRecordOffset(std::uint32_t index) const noexcept;
  int FindField(std::string_view name) const;
  /// The text field `field` stores for `text`, or why it cannot.
  std::optional<std::string> ValueForField(std::size_t field, std::string_view text,
                                           clsDbfMisfit& misfit) const;
  /// The record Add would append, or false with `misfit` saying why there is none.
  bool BuildAddRecord(const std::string& strAttr, bool blnNotIDFlg, MemoryRecord& record,
                      clsDbfMisfit& misfit) const;
  /// The same from the pairs of an attribute string already read; `newId`, when given, gets
  /// the number of the new ID.
  bool BuildAddRecord(std::span<const shapefile::AttributePair> values, bool blnNotIDFlg,
                      MemoryRecord& record, clsDbfMisfit& misfit, double* newId = nullptr) const;
  void AppendFieldBytes(std::string_view text, std::uint8_t width,
                        std::vector<std::uint8_t>& out) const;

  std::optional<clsDbfHeader> mHeader;
  std::vector<clsDbfField> colField;
  std::vector<std::string> colFieldKey;      ///< UpperCaseKey of each FieldName
  std::vector<std::uint32_t> colFieldOffset; ///< where each field starts after the flag byte
  std::vector<RecordRef> colRecord;
  shapefile::MadeRecordPool colMadeRecord;
  /// The file as read, open for reading its records; shared by copies of the object.
  std::shared_ptr<const platform::ReadableFile> mFile;
  /// The file's bytes before its first record: header, descriptors, terminator and whatever
  /// HeaderLength leaves after it.
  std::vector<std::uint8_t> colHeadByte;
  std::size_t mFirstRecordOffset = 0; ///< HeaderLength
  std::size_t mRecordBytes = 0;       ///< RecordLength
  std::size_t mFieldBytes = 0;        ///< every FieldLength added up
  shapefile::TableEncoding mEncoding = shapefile::TableEncoding::Cp932;
  bool mCpgDeclared = false;       ///< DeclareCpg was called since Init
  std::optional<std::string> mCpg; ///< what it declared
  const char* mLoadError = "";
  platform::FileSystem* mFiles;
  std::string strPath;
  bool mHeadOnly = false;                      ///< loaded by FileReadHead
  std::size_t mUnheldRecords = 0;              ///< records of the file not held (FileReadHead)
  std::int64_t mAppended = 0;                  ///< records made by AppendRecord
  std::string mLastAppendedId;                 ///< the ID the latest of them holds
  std::optional<double> mLastAppendedIdNumber; ///< its number, when that reads back exactly
  MemoryRecord mAppendRecord;                  ///< AppendRecord's record, its room kept
};
