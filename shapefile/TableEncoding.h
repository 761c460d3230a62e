#pragma once
// The text encodings an attribute table may be written in, and the conversions between them
// and the program's UTF-8. A layer names its encoding in its .cpg file or in the language
// driver byte of its .dbf header; tables that name neither are in code page 932.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shapefile {

enum class TableEncoding : std::uint8_t {
  Cp932, ///< Shift_JIS as Windows writes it
  Utf8,
};

/// The encoding a layer declares: its .cpg text when it has one that is not blank, otherwise
/// the .dbf's language driver byte. std::nullopt when the declaration names an encoding other
/// than these two.
///
/// .cpg names are compared ignoring letter case and surrounding blanks: 932, CP932, MS932,
/// windows-31j, SJIS, Shift_JIS (also with "-" or without the separator) and x-sjis declare
/// code page 932; UTF-8, UTF8 and 65001 declare UTF-8. Language driver bytes: 0x13 is code
/// page 932; 0x00 (none) and 0x57 (the writing system's ANSI code page, which for this program
/// is 932) leave code page 932 in force; every other byte names another code page.
std::optional<TableEncoding> DeclaredEncoding(const std::optional<std::string>& cpgText,
                                              std::uint8_t languageDriver) noexcept;

/// The text a .cpg file gives to declare `encoding`, in the form GDAL, QGIS and ArcGIS all
/// read: "932" for code page 932, "UTF-8".
std::string_view CpgText(TableEncoding encoding) noexcept;

/// The dBASE language driver byte that declares `encoding`: 0x13 for code page 932 (GDAL and
/// shapelib read it as CP932); 0x00 for UTF-8, which has no byte of its own, so that a reader
/// without the .cpg guesses rather than misreads.
std::uint8_t LanguageDriverOf(TableEncoding encoding) noexcept;

/// `bytes` of a table converted to UTF-8. Bytes that are no character of `encoding` become
/// U+FFFD each; this never fails.
std::string DecodeTableText(TableEncoding encoding, std::string_view bytes);

/// UTF-8 `text` as bytes of `encoding`; std::nullopt when `text` is not valid UTF-8 or holds a
/// character `encoding` cannot.
std::optional<std::string> EncodeTableText(TableEncoding encoding, std::string_view text);

/// As EncodeTableText, with every character that cannot be written as one "?".
std::string EncodeTableTextReplacing(TableEncoding encoding, std::string_view text);

/// True when EncodeTableText would succeed.
bool CanHoldText(TableEncoding encoding, std::string_view text) noexcept;

/// Makes `bytes` exactly `width` bytes long: spaces are added, or the bytes are cut after
/// `width`. A character the cut would split is replaced by spaces, so the result never ends in
/// part of one.
void FitTableText(TableEncoding encoding, std::string& bytes, std::size_t width);

} // namespace shapefile
