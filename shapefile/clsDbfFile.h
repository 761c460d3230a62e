#pragma once
// The attribute table of a layer: a dBASE .dbf file in code page 932, held whole in memory.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
/// lets an error out. Copyable: a copy is an independent snapshot.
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
  /// tabs), numbering the first field itself unless `blnNotIDFlg`.
  bool Add(const std::string& strAttr, bool blnNotIDFlg = false) noexcept;
  /// Replaces record `vlngEditIndex` by one built from `strAttr`, keeping its ID unless
  /// `vblnNotIDFlg`.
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
  /// The value (UTF-8, padding included) of record `n` under `fieldName` (letter case
  /// ignored); std::nullopt when the record holds no value for that field.
  std::optional<std::string> Value(std::int32_t n, std::string_view fieldName) const;

 private:
  void ClearData() noexcept;
  static void StringToByte(const std::string& text, std::array<std::uint8_t, 11>& nameArea);
  static std::string FuncFormatString(const std::string& text, std::uint8_t width);
  // ... implementation members
};
