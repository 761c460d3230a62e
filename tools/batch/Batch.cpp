#include "tools/batch/Batch.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "platform/ProgramInfo.h"
#include "platform/StandardStreams.h"

#include "platform/CodePage932.h"
#include "textinput/BookEncoding.h"
#include "textinput/BookRecords.h"
#include "textinput/ColumnNames.h"
#include "textinput/Fields.h"
#include "textinput/LineReader.h"
#include "tools/batch/Output.h"
#include "tools/batch/Pieces.h"

namespace batch {
namespace {

// As the other programs write their messages: on Windows in the ANSI code page to a file or a
// pipe. The text is UTF-8 whatever the input held: a value it quotes is escaped (texts::Quote).
void WriteStderr(const std::string& text) {
  platform::WriteStandardError(text);
}

// Writes "PROGRAM: text" as one line to standard error.
void Complain(const Program& program, const std::string& text) {
  WriteStderr(std::string(program.name) + ": " + text + "\n");
}

// `field` as UTF-8: itself when it is valid UTF-8, read as code page 932 otherwise (each line
// is passed through as it is, so only what the program reads of it is decoded).
std::string_view AsUtf8(std::string_view field, std::string& decoded) {
  if (platform::IsValidUtf8(field))
    return field;
  decoded = platform::Cp932ToUtf8(field);
  return decoded;
}

// Reads every line of `input` as a line of a spreadsheet's book, UTF-16 read as UTF-8, and
// hands them to `runner` in pieces: blank lines, comments and rows of empty cells left out, a
// quoted field that spans lines joined into one, a first line that names columns skipped as a
// header. A read error ends the input's last piece.
void ReadStream(texts::Language language, platform::InputStream& input, const std::string& name,
                PieceRunner& runner) {
  // The first two bytes tell a UTF-16 book.
  char start[2];
  std::size_t got = 0;
  bool failed = false;
  while (got < 2) {
    const std::ptrdiff_t n = input.Read(start + got, 2 - got);
    failed = n < 0;
    if (n <= 0)
      break;
    got += static_cast<std::size_t>(n);
  }
  std::size_t given = 0;
  textinput::LineReader lines(textinput::Utf8Reading(
                                  [&](char* data, std::size_t size) -> std::ptrdiff_t {
                                    if (failed)
                                      return -1;
                                    if (given < got) {
                                      const std::size_t n = std::min(size, got - given);
                                      std::memcpy(data, start + given, n);
                                      given += n;
                                      return static_cast<std::ptrdiff_t>(n);
                                    }
                                    return input.Read(data, size);
                                  },
                                  textinput::Utf16OrderOf(std::string_view(start, got))),
                              kLongestLine);
  const auto fresh = [&name, &runner] { return runner.Fresh(name); };
  std::unique_ptr<Piece> piece = fresh();
  bool headerPossible = true;
  std::string record; // a line with a quoted field that goes on, joined with the next ones
  textinput::BookFields split;
  std::vector<std::string> decoded;
  std::vector<std::string_view> names;
  std::string_view line;
  auto status = textinput::LineReader::Status::Line;
  for (;;) {
    status = lines.Next(line);
    const std::int64_t number = lines.number();
    // A line of nothing but blanks and separators is a row of empty cells.
    const std::size_t first = line.find_first_not_of(" \t,;");
    const bool skipped = first == std::string_view::npos || line[first] == '#';
    if (status == textinput::LineReader::Status::TooLong) {
      // A comment may be as long as it likes: it is skipped without being read whole.
      if (first == std::string_view::npos || line[first] != '#')
        piece->Add({}, number, true);
    } else if (status != textinput::LineReader::Status::Line) {
      break;
    } else if (!skipped) {
      // Each line is split on its own by the converting threads: here only a quoted field
      // that goes on past the line's end is followed, and the header found.
      textinput::Separator separator = textinput::Separator::Blanks;
      bool open = false;
      if (line.find('"') != std::string_view::npos) {
        record.assign(line);
        while (textinput::SplitOnItsOwn(record, split, separator) ==
               textinput::BookFields::Status::OpenQuote) {
          status = lines.Next(line);
          if (status != textinput::LineReader::Status::Line ||
              record.size() + 1 + line.size() > kLongestLine) {
            open = true;
            break;
          }
          record += '\n';
          record += line;
        }
        line = record;
      }
      if (status == textinput::LineReader::Status::ReadError)
        break;
      if (open) {
        piece->AddBad(number, texts::Format(texts::Key::QuoteNotClosed, language));
        if (status == textinput::LineReader::Status::End)
          break;
      } else if (headerPossible && textinput::SplitOnItsOwn(line, split, separator) ==
                                       textinput::BookFields::Status::Fields) {
        headerPossible = false;
        // A first line that names columns instead of holding numbers is a header: in the
        // book's encoding, code page 932 too.
        const auto& fields = split.fields();
        decoded.resize(fields.size());
        names.resize(fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i)
          names[i] = AsUtf8(fields[i], decoded[i]);
        if (!textinput::IsHeaderRow({names.data(), names.size()}))
          piece->Add(line, number, false);
      } else {
        headerPossible = false;
        piece->Add(line, number, false);
      }
    }
    if (piece->Full()) {
      runner.Submit(std::move(piece));
      piece = fresh();
    }
  }
  if (status == textinput::LineReader::Status::ReadError)
    piece->closing = texts::Format(texts::Key::CannotRead, language, {name, input.error()});
  if (!piece->lines.empty() || !piece->closing.empty())
    runner.Submit(std::move(piece));
}

int Run(const Program& program, int argc, const char* const* argv, const MakeConverter& make) {
  platform::UseBinaryStandardStreams();
  const texts::Language language = texts::UserLanguage();
  Options options;
  options.decimals = program.defaultDecimals;
  std::string error;
  // The arguments as the platform gives them in UTF-8 (on Windows from the wide command line).
  const std::vector<std::string> arguments = platform::Arguments(argc, argv);
  std::vector<const char*> words{program.name};
  for (const std::string& argument : arguments)
    words.push_back(argument.c_str());
  switch (ParseOptions(static_cast<int>(words.size()), words.data(), options, error, language)) {
  case Command::Help:
    // The header example names Japanese columns, which the English table cannot hold.
    std::fputs(texts::Format(program.help, language, {"点名,X,Y,標高"}).c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  case Command::Version:
    std::printf("%s %s\n", program.name, kVersion);
    return std::fflush(stdout) == 0 ? 0 : 1;
  case Command::Error:
    Complain(program, error);
    WriteStderr(texts::Format(texts::Key::Usage, language, {program.usage}) + "\n");
    WriteStderr(texts::Format(texts::Key::SeeHelp, language, {program.name}) + "\n");
    return 2;
  case Command::Run:
    break;
  }
  if (options.files.empty())
    options.files.emplace_back("-");

  Output out;
  PieceRunner runner(program, options, language, make, out);
  for (const std::string& file : options.files) {
    platform::InputStream input(file);
    if (!input.is_open()) {
      // In its place among the messages of the lines before it.
      auto failed = std::make_unique<Piece>();
      failed->closing = texts::Format(texts::Key::CannotOpen, language, {file, input.error()});
      runner.Submit(std::move(failed));
      continue;
    }
    ReadStream(language, input, file == "-" ? "<stdin>" : file, runner);
  }
  const bool allGood = runner.Finish();
  out.Flush();
  if (out.failed()) {
    Complain(program, texts::Format(texts::Key::CannotWrite, language, {out.error()}));
    return 1;
  }
  return allGood ? 0 : 1;
}

} // namespace

int RunBatch(const Program& program, int argc, const char* const* argv,
             const MakeConverter& make) noexcept {
  try {
    return Run(program, argc, argv, make);
  } catch (const std::exception& e) {
    try {
      Complain(program, texts::Format(texts::Key::Failed, texts::UserLanguage(), {e.what()}));
    } catch (...) {
    }
    return 1;
  }
}

} // namespace batch
