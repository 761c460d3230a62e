#include "textinput/BookRecords.h"

#include <algorithm>

namespace textinput {

BookFields::Status SplitOnItsOwn(std::string_view line, BookFields& fields, Separator& separator) {
  // Blanks at its ends separate nothing.
  const std::size_t first = line.find_first_not_of(" \t");
  line = first == std::string_view::npos
             ? std::string_view()
             : line.substr(first, line.find_last_not_of(" \t") + 1 - first);
  separator = SeparatorOf(line, 1);
  // A line read on its own may mix tabs and blanks, as a program's output aligned by hand
  // does ("7 -54395.672\t30965.011"): where its tabs alone give no name, X and Y, runs of tabs
  // and blanks count as one.
  if (separator == Separator::Tab && std::count(line.begin(), line.end(), '\t') < 2)
    separator = Separator::Blanks;
  return fields.Split(line, separator);
}

bool BookRecords::Join(Status& status) {
  std::string_view line;
  const auto next = lines_.Next(line);
  if (next == LineReader::Status::ReadError) {
    status = Status::ReadError;
    return false;
  }
  if (next != LineReader::Status::Line || record_.size() + 1 + line.size() > maxRecord_) {
    problem_ = Problem::QuoteNotClosed;
    status = Status::Bad;
    return false;
  }
  record_ += '\n';
  record_ += line;
  return true;
}

BookRecords::Status BookRecords::Next() {
  std::string_view line;
  for (;;) {
    const auto read = lines_.Next(line);
    number_ = lines_.number();
    if (read == LineReader::Status::End)
      return Status::End;
    if (read == LineReader::Status::ReadError)
      return Status::ReadError;
    // A line of nothing but blanks and separators is a row of empty cells.
    const std::size_t first = line.find_first_not_of(" \t,;");
    if (read == LineReader::Status::TooLong) {
      // A comment may be as long as it likes: it is skipped without being read whole.
      if (first != std::string_view::npos && line[first] == '#')
        continue;
      return Status::TooLong;
    }
    if (first == std::string_view::npos || line[first] == '#')
      continue;
    Status status = Status::Record;
    if (!separator_) {
      // The first record decides, a quoted field of several lines and all.
      if (std::count(line.begin(), line.end(), '"') % 2 != 0) {
        record_.assign(line);
        while (std::count(record_.begin(), record_.end(), '"') % 2 != 0) {
          if (!Join(status))
            return status;
        }
        line = record_;
      }
      separator_ = SeparatorOf(line);
    }
    auto split = split_.Split(line, *separator_);
    if (split == BookFields::Status::OpenQuote) {
      // A quoted field goes on over the next lines.
      if (line.data() != record_.data())
        record_.assign(line);
      while (split == BookFields::Status::OpenQuote) {
        if (!Join(status))
          return status;
        split = split_.Split(record_, *separator_);
      }
    }
    if (split == BookFields::Status::BadQuote) {
      problem_ = Problem::StrayQuote;
      return Status::Bad;
    }
    const auto& fields = split_.fields();
    if (std::all_of(fields.begin(), fields.end(), [](std::string_view f) { return f.empty(); }))
      continue; // a row of empty cells
    return Status::Record;
  }
}

} // namespace textinput
