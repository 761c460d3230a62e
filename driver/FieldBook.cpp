#include "driver/FieldBook.h"
#include "driver/Texts.h"

#include <array>
#include <cctype>

namespace registration {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == ',';
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

} // namespace

FieldBookReader::FieldBookReader(std::string_view text) : rest_(text) {
  if (rest_.starts_with(kByteOrderMark))
    rest_.remove_prefix(kByteOrderMark.size());
}

bool FieldBookReader::Next(FieldBookLine& point, std::string& error) {
  error.clear();
  std::array<std::string_view, 3> fields;
  while (!rest_.empty()) {
    ++number_;
    const std::size_t end = rest_.find('\n');
    std::string_view line = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    if (line.ends_with('\r'))
      line.remove_suffix(1);

    std::size_t count = 0;
    std::size_t at = 0;
    while (at < line.size()) {
      while (at < line.size() && IsSeparator(line[at]))
        ++at;
      if (at == line.size())
        break;
      std::size_t stop = at;
      while (stop < line.size() && !IsSeparator(line[stop]))
        ++stop;
      if (count < fields.size())
        fields[count] = line.substr(at, stop - at);
      ++count;
      at = stop;
    }
    if (count == 0 || fields[0].starts_with('#'))
      continue;
    if (headerPossible_) {
      headerPossible_ = false;
      if (count == 3 && EqualsIgnoringCase(fields[0], "NAME") &&
          EqualsIgnoringCase(fields[1], "X") && EqualsIgnoringCase(fields[2], "Y"))
        continue;
    }
    point.number = number_;
    if (count != 3) {
      error = texts::Say(texts::Key::ThreeFieldsExpected, {std::to_string(count)});
      return true;
    }
    point.name = fields[0];
    point.xText = fields[1];
    point.yText = fields[2];
    return true;
  }
  return false;
}

void ReadFieldBook(std::string_view text, const std::function<void(const FieldBookLine&)>& onPoint,
                   const std::function<void(const FieldBookError&)>& onError) {
  FieldBookReader reader(text);
  FieldBookLine line;
  std::string error;
  while (reader.Next(line, error)) {
    if (error.empty()) {
      onPoint(line);
    } else {
      onError({line.number, error});
    }
  }
}

} // namespace registration
