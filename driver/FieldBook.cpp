/*
 * Turns raw lines into points by pulling: each call of Next loops over blank lines, comments and a
 * possible header until it has a point, a fault or the end. What it learns from a header stays in
 * the reader for the later calls, so one reader must see the book from its start. ReadFieldBook
 * drives the same loop over text in memory and sorts the results into two callbacks.
 */
#include "driver/FieldBook.h"
#include "messages/Texts.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "textinput/Fields.h"

namespace registration {

FieldBookReader::FieldBookReader(textinput::LineReader& lines, textinput::Encoding encoding)
    : lines_(lines), encoding_(encoding) {}

FieldBookReader::Result FieldBookReader::Next(FieldBookLine& point, std::string& error) {
  error.clear();
  // Room for the columns a header may name and one more, to tell that a line has them.
  constexpr std::size_t kMostFields = 32;
  std::array<std::string_view, kMostFields> fields;
  std::string_view line;
  for (;;) {
    switch (lines_.Next(line)) {
    case textinput::LineReader::Status::Line:
      break;
    case textinput::LineReader::Status::TooLong:
      point.number = lines_.number();
      return Result::TooLong;
    case textinput::LineReader::Status::End:
      return Result::End;
    case textinput::LineReader::Status::ReadError:
      return Result::ReadError;
    }
    // Capped at the array's size, so no index below count runs past the fields stored.
    const std::size_t count =
        std::min(textinput::SplitFields(line, fields.data(), fields.size()), fields.size());
    if (count == 0 || fields[0].starts_with('#'))
      continue;
    point.number = lines_.number();
    // Only the first line with content gets this test, header or not; the same words further down
    // are read as a point.
    if (headerPossible_) {
      headerPossible_ = false;
      // The header's names are read in the book's encoding: "点名" in code page 932 too.
      std::array<std::string, kMostFields> names;
      std::array<std::string_view, kMostFields> views;
      for (std::size_t i = 0; i < count; ++i) {
        // A name that cannot be converted is left empty rather than refused, so one bad heading
        // does not hide the X and Y columns.
        if (!textinput::ToUtf8(fields[i], encoding_, names[i]))
          names[i].clear();
        views[i] = names[i];
      }
      if (const auto columns = textinput::PointHeader({views.data(), count})) {
        columns_ = *columns;
        continue;
      }
    }
    // The highest column index plus one: with name in 0, X in 2 and Y in 3, a line needs 4 fields.
    const std::size_t needed = std::max({columns_.name, columns_.x, columns_.y}) + 1;
    if (count < needed) {
      error = texts::Say(texts::Key::ThreeFieldsExpected, {std::to_string(count)});
      return Result::Bad;
    }
    if (!textinput::ToUtf8(fields[columns_.name], encoding_, name_)) {
      error = texts::Say(encoding_ == textinput::Encoding::Utf8 ? texts::Key::NameNotUtf8
                                                                : texts::Key::NameNotCp932Bytes);
      return Result::Bad;
    }
    // Views name_, which the next conversion overwrites, so a caller that keeps points must copy
    // the text.
    point.name = name_;
    point.xText = fields[columns_.x];
    point.yText = fields[columns_.y];
    return Result::Point;
  }
}

void ReadFieldBook(std::string_view text, const std::function<void(const FieldBookLine&)>& onPoint,
                   const std::function<void(const FieldBookError&)>& onError,
                   textinput::Encoding encoding) {
  // Each call takes up to size bytes off the front of text; once it is used up, 0 is returned.
  textinput::LineReader lines(
      [&text](char* data, std::size_t size) -> std::ptrdiff_t {
        const std::size_t n = std::min(size, text.size());
        std::memcpy(data, text.data(), n);
        text.remove_prefix(n);
        return static_cast<std::ptrdiff_t>(n);
      },
      kLongestFieldBookLine);
  FieldBookReader reader(lines, encoding);
  FieldBookLine line;
  std::string error;
  for (;;) {
    switch (reader.Next(line, error)) {
    case FieldBookReader::Result::Point:
      onPoint(line);
      break;
    case FieldBookReader::Result::Bad:
      onError({line.number, error});
      break;
    case FieldBookReader::Result::TooLong:
      onError({line.number,
               texts::Say(texts::Key::LineTooLong, {std::to_string(kLongestFieldBookLine)})});
      break;
    case FieldBookReader::Result::End:
    case FieldBookReader::Result::ReadError:
      return;
    }
  }
}

} // namespace registration
