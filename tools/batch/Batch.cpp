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

void WriteStderr(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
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

// Reads every record of `input` as a book of a spreadsheet (textinput::BookRecords: quoted
// fields, any line ends, UTF-16 read as UTF-8; each record with its own separator) and hands them
// to `runner` in pieces, each record written as textinput::BookRecord makes it, its empty fields at
// the end left out. A first record that names columns is a header and skipped. A read error ends
// the input's last piece.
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
  // Each line is converted on its own, whatever the lines around it are like: a line of
  // another tool's output is taken among the lines of a spreadsheet.
  textinput::BookRecords records(lines, kLongestLine,
                                 textinput::BookRecords::Separators::OnePerRecord);
  const auto fresh = [&name, &runner] { return runner.Fresh(name); };
  std::unique_ptr<Piece> piece = fresh();
  bool headerPossible = true;
  std::vector<std::string> decoded;
  std::vector<std::string_view> names;
  auto status = textinput::BookRecords::Status::Record;
  for (;;) {
    status = records.Next();
    const std::int64_t number = records.number();
    if (status == textinput::BookRecords::Status::TooLong) {
      piece->Add({}, number, true);
    } else if (status == textinput::BookRecords::Status::Bad) {
      piece->AddBad(number,
                    texts::Format(records.problem() == textinput::BookRecords::Problem::StrayQuote
                                      ? texts::Key::StrayQuote
                                      : texts::Key::QuoteNotClosed,
                                  language));
    } else if (status != textinput::BookRecords::Status::Record) {
      break;
    } else {
      const auto& fields = records.fields();
      std::size_t count = fields.size(); // without the empty fields at the end
      while (count > 0 && fields[count - 1].empty())
        --count;
      if (headerPossible) {
        headerPossible = false;
        // A first line that names columns instead of holding numbers is a header: in the
        // book's encoding, code page 932 too.
        decoded.resize(count);
        names.resize(count);
        for (std::size_t i = 0; i < count; ++i)
          names[i] = AsUtf8(fields[i], decoded[i]);
        if (textinput::IsHeaderRow({names.data(), count}))
          continue;
      }
      piece->Add(textinput::BookRecord(fields.data(), count,
                                       textinput::SeparatorChar(*records.separator())),
                 number, false);
    }
    if (piece->Full()) {
      runner.Submit(std::move(piece));
      piece = fresh();
    }
  }
  if (status == textinput::BookRecords::Status::ReadError)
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
    std::fputs(program.help, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  case Command::Version:
    std::printf("%s %s\n", program.name, kVersion);
    return std::fflush(stdout) == 0 ? 0 : 1;
  case Command::Error:
    Complain(program, error);
    WriteStderr(program.usage);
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
