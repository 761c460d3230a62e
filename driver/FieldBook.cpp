/*
 * Turns the text of a field book into points with numeric X and Y, or into a reason why a line is
 * none. NextRecord fetches one split record and brings its fields to UTF-8; Next then settles the
 * header and column count, checks the record against them and has Number parse the coordinates.
 * The column layout carries over from record to record, so lines must be read in order.
 * ReadFieldBook runs the same reader over text in memory and hands the results to callbacks.
 */
#include "driver/FieldBook.h"
#include "messages/Texts.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/CodePage932.h"
#include "shapefile/DecimalText.h"
#include "textinput/SpreadsheetNumber.h"

namespace registration {

FieldBookReader::FieldBookReader(textinput::LineReader& lines, textinput::Encoding encoding)
    : records_(lines, kLongestFieldBookLine), encoding_(encoding) {}

namespace {

// How messages name column `i`: by the header's name, or by what it holds.
std::string ColumnName(const std::vector<std::string>& header, const textinput::PointColumns& at,
                       std::size_t i) {
  if (i < header.size() && !header[i].empty())
    return texts::Quote(header[i]);
  if (i == at.x)
    return "X";
  if (i == at.y)
    return "Y";
  return std::to_string(i + 1);
}

} // namespace

FieldBookReader::Result FieldBookReader::NextRecord(std::int64_t& number, std::string& error) {
  const auto status = records_.Next();
  // Set before the status is looked at, so Bad and TooLong carry their line number too.
  number = records_.number();
  switch (status) {
  case textinput::BookRecords::Status::Record:
    break;
  case textinput::BookRecords::Status::Bad:
    error = texts::Say(records_.problem() == textinput::BookRecords::Problem::StrayQuote
                           ? texts::Key::StrayQuote
                           : texts::Key::QuoteNotClosed);
    return Result::Bad;
  case textinput::BookRecords::Status::TooLong:
    return Result::TooLong;
  case textinput::BookRecords::Status::End:
    return Result::End;
  case textinput::BookRecords::Status::ReadError:
    return Result::ReadError;
  }
  const auto& raw = records_.fields();
  fields_.assign(raw.begin(), raw.end());
  badColumn_.reset();
  if (encoding_ == textinput::Encoding::Cp932) {
    // Sized before the loop because fields_ takes views of these strings: growing the vector later
    // could move them and leave earlier views dangling. It never shrinks, so the buffers are
    // reused from record to record.
    decoded_.resize(std::max(decoded_.size(), raw.size()));
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (!textinput::ToUtf8(raw[i], encoding_, decoded_[i])) {
        decoded_[i].clear();
        if (!badColumn_)
          badColumn_ = i;
      }
      fields_[i] = decoded_[i];
    }
  } else {
    for (std::size_t i = 0; i < raw.size() && !badColumn_; ++i) {
      if (!platform::IsValidUtf8(raw[i]))
        badColumn_ = i;
    }
  }
  // Also with badColumn_ set: Next refuses such a line only after the header and field count
  // checks.
  return Result::Point;
}

bool FieldBookReader::Number(std::size_t column, std::string& text, double& value,
                             std::string& error) {
  const std::string_view field = fields_[column];
  if (const auto plain = shapefile::ParsePlainDecimal(field)) {
    // Nearly every number: plain already.
    text.assign(field);
    value = *plain;
    return true;
  }
  const auto problem = textinput::PlainNumberText(field, text);
  std::optional<double> read;
  // The rewritten text must pass the same parser as a plain number, so text and value agree.
  if (problem == textinput::NumberProblem::None)
    read = shapefile::ParsePlainDecimal(text);
  if (read) {
    value = *read;
    return true;
  }
  error =
      texts::Say(problem == textinput::NumberProblem::CommaDecimal ? texts::Key::ColumnCommaDecimal
                                                                   : texts::Key::NotPlainDecimal,
                 {ColumnName(header_, columns_, column), texts::Quote(field)});
  return false;
}

bool FieldBookReader::SplitByDecimalCommas() const {
  // Without a header nothing says the book has more columns than NAME X Y; a comma book whose
  // numbers were saved with decimal commas then reads "-54395,672,30965,011" as X -54395, Y 672
  // and two more columns. Whole numbers followed by bare digits, twice, are taken for that.
  if (!header_.empty() || records_.separator() != textinput::Separator::Comma || fields_.size() < 5)
    return false;
  // A sign may stand only before the whole part. In "P1,100,-5,200,3" the third field is signed,
  // so the line is not taken for split decimals.
  const auto whole = [](std::string_view f, bool sign) {
    if (sign && !f.empty() && (f[0] == '-' || f[0] == '+'))
      f.remove_prefix(1);
    return !f.empty() &&
           std::all_of(f.begin(), f.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return whole(fields_[1], true) && whole(fields_[2], false) && whole(fields_[3], true) &&
         whole(fields_[4], false);
}

FieldBookReader::Result FieldBookReader::Next(FieldBookLine& point, std::string& error) {
  error.clear();
  for (;;) {
    const Result result = NextRecord(point.number, error);
    if (result != Result::Point)
      return result;
    std::size_t count = fields_.size(); // without the empty fields at the end
    while (count > 0 && fields_[count - 1].empty())
      --count;
    if (headerPossible_) {
      // Cleared by the first record that arrives intact, header or not; a Bad or TooLong one
      // returns above and leaves the next record eligible.
      headerPossible_ = false;
      if (const auto columns = textinput::PointHeader({fields_.data(), count})) {
        columns_ = *columns;
        header_.assign(fields_.begin(), fields_.begin() + static_cast<std::ptrdiff_t>(count));
        width_ = count;
        continue;
      }
    }
    const std::size_t needed = std::max({columns_.name, columns_.x, columns_.y}) + 1;
    // Without a header, the first line that can be a point says how many columns there are.
    if (width_ == 0 && count >= needed)
      width_ = count;
    // Empty fields at the end may go beyond the width but must not be missing from it. With width
    // 4, "P1,1,2," (four fields, count 3) and "P1,1,2,3,," (count 4) pass, while "P1,1,2" and
    // "P1,1,2,3,5" are refused.
    if (width_ != 0 && (count > width_ || fields_.size() < width_)) {
      error = texts::Say(
          texts::Key::FieldCountDiffers,
          {std::to_string(count > width_ ? count : fields_.size()), std::to_string(width_)});
      return Result::Bad;
    }
    // Without a header this can hold only while width_ is still 0. "P1,1," has count 2 yet three
    // fields, so it passes here and Number gets the empty Y.
    if (fields_.size() < needed) {
      error = texts::Say(texts::Key::ThreeFieldsExpected, {std::to_string(count)});
      return Result::Bad;
    }
    // One undecodable field refuses the whole line, even in a column that is not name, X or Y.
    if (badColumn_) {
      if (*badColumn_ == columns_.name)
        error = texts::Say(encoding_ == textinput::Encoding::Utf8 ? texts::Key::NameNotUtf8
                                                                  : texts::Key::NameNotCp932Bytes);
      else
        error = texts::Say(texts::Key::ColumnNotText, {ColumnName(header_, columns_, *badColumn_)});
      return Result::Bad;
    }
    if (!Number(columns_.x, xText_, point.x, error) || !Number(columns_.y, yText_, point.y, error))
      return Result::Bad;
    if (SplitByDecimalCommas()) {
      const std::string shown = std::string(fields_[1]) + "," + std::string(fields_[2]);
      error = texts::Say(texts::Key::CommaDecimalsSplit, {texts::Quote(shown)});
      return Result::Bad;
    }
    // Views into this reader's buffers: the next call of Next overwrites them, so a caller that
    // keeps a point must copy its strings.
    point.name = fields_[columns_.name];
    point.xText = xText_;
    point.yText = yText_;
    return Result::Point;
  }
}

void ReadFieldBook(std::string_view text, const std::function<void(const FieldBookLine&)>& onPoint,
                   const std::function<void(const FieldBookError&)>& onError,
                   textinput::Encoding encoding) {
  textinput::LineReader lines(
      [&text](char* data, std::size_t size) -> std::ptrdiff_t {
        // Shortens text by what was copied, so once it is used up the line reader gets 0 bytes.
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
      // Next leaves error empty for this result, so the reason is written here.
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
