#include "textinput/BookFields.h"

#include <algorithm>
#include <array>

namespace textinput {
namespace {

bool IsBlank(char c, Separator separator) noexcept {
  return c == ' ' || (c == '\t' && separator != Separator::Tab);
}

} // namespace

char SeparatorChar(Separator separator) noexcept {
  switch (separator) {
  case Separator::Comma:
    return ',';
  case Separator::Tab:
    return '\t';
  case Separator::Semicolon:
    return ';';
  case Separator::Blanks:
    break;
  }
  return ' ';
}

Separator SeparatorOf(std::string_view line, std::size_t least) noexcept {
  // Blanks at the ends of the line separate nothing, tabs among them included.
  const std::size_t first = line.find_first_not_of(" \t");
  line = first == std::string_view::npos
             ? std::string_view()
             : line.substr(first, line.find_last_not_of(" \t") + 1 - first);
  std::array<std::size_t, 3> counts{}; // tab, semicolon, comma
  if (line.find('"') == std::string_view::npos) {
    // Nearly every line: no quote to follow, each separator counted in one sweep.
    counts = {static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')),
              static_cast<std::size_t>(std::count(line.begin(), line.end(), ';')),
              static_cast<std::size_t>(std::count(line.begin(), line.end(), ','))};
  } else {
    bool inQuotes = false;
    for (const char c : line) {
      if (c == '"')
        inQuotes = !inQuotes;
      else if (!inQuotes && c == '\t')
        ++counts[0];
      else if (!inQuotes && c == ';')
        ++counts[1];
      else if (!inQuotes && c == ',')
        ++counts[2];
    }
  }
  constexpr std::array kOrder{Separator::Tab, Separator::Semicolon, Separator::Comma};
  // A name, X and Y take two separators at least: one alone is part of a field.
  std::size_t best = 0;
  for (std::size_t i = 1; i < counts.size(); ++i) {
    if (counts[i] > counts[best])
      best = i;
  }
  return counts[best] < least ? Separator::Blanks : kOrder[best];
}

BookFields::Status BookFields::Split(std::string_view text, Separator separator) {
  text_.clear();
  bounds_.clear();
  quoted_.clear();
  fields_.clear();
  const char sep = SeparatorChar(separator);
  const bool blanks = separator == Separator::Blanks;
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (;;) {
    while (i < n && IsBlank(text[i], separator))
      ++i;
    if (blanks && i == n)
      break; // blanks at the end separate nothing
    std::size_t start = text_.size();
    bool quoted = false;
    if (i < n && text[i] == '"') {
      quoted = true;
      for (++i;; ++i) {
        if (i == n)
          return Status::OpenQuote;
        if (text[i] == '"') {
          if (i + 1 < n && text[i + 1] == '"') {
            text_ += '"';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        text_ += text[i];
      }
    } else {
      std::size_t end = i;
      while (end < n && text[end] != sep && !(blanks && text[end] == '\t'))
        ++end;
      std::size_t last = end;
      while (last > i && IsBlank(text[last - 1], separator))
        --last;
      // Unquoted, the field is the text's own: no copy.
      bounds_.push_back(i);
      bounds_.push_back(last);
      quoted_.push_back(0);
      i = end;
    }
    if (quoted) {
      bounds_.push_back(start);
      bounds_.push_back(text_.size());
      quoted_.push_back(1);
    }
    if (blanks) {
      // The field ends at a blank or at the end of the text; a quote closed inside a word
      // does not.
      if (i < n && !IsBlank(text[i], separator))
        return Status::BadQuote;
      continue;
    }
    while (i < n && IsBlank(text[i], separator))
      ++i;
    if (i == n)
      break;
    if (text[i] != sep)
      return Status::BadQuote;
    ++i;
  }
  for (std::size_t f = 0; f < bounds_.size(); f += 2)
    fields_.emplace_back((quoted_[f / 2] != 0 ? text_.data() : text.data()) + bounds_[f],
                         bounds_[f + 1] - bounds_[f]);
  return Status::Fields;
}

} // namespace textinput
