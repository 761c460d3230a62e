#include "tools/batch/Batch.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#include "platform/ProgramInfo.h"
#include "platform/StandardStreams.h"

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

// Reads every line of `input` and hands them to `runner` in pieces; a read error ends the
// input's last piece.
void ReadStream(texts::Language language, platform::InputStream& input, const std::string& name,
                PieceRunner& runner) {
  textinput::LineReader lines(
      [&input](char* data, std::size_t size) { return input.Read(data, size); }, kLongestLine);
  const auto fresh = [&name, &runner] { return runner.Fresh(name); };
  std::unique_ptr<Piece> piece = fresh();
  std::string_view line;
  bool headerPossible = true;
  auto status = textinput::LineReader::Status::Line;
  for (;;) {
    status = lines.Next(line);
    if (status == textinput::LineReader::Status::TooLong) {
      // A comment may be as long as it likes: it is skipped without being read whole.
      if (!textinput::IsBlankOrComment(line))
        piece->Add({}, lines.number(), true);
    } else if (status != textinput::LineReader::Status::Line) {
      break;
    } else {
      if (headerPossible && !textinput::IsBlankOrComment(line)) {
        headerPossible = false;
        // A first line that names columns instead of holding numbers is a header.
        std::array<std::string_view, 32> fields;
        const std::size_t count = textinput::SplitFields(line, fields.data(), fields.size());
        if (count <= fields.size() && textinput::IsHeaderRow({fields.data(), count}))
          continue;
      }
      piece->Add(line, lines.number(), false);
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
