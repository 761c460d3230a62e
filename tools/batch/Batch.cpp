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

namespace batch {
namespace {

void WriteStderr(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
}

// Writes "PROGRAM: text" as one line to standard error.
void Complain(const Program& program, const std::string& text) {
  WriteStderr(std::string(program.name) + ": " + text + "\n");
}

// The longest input line taken: far more than any point with its identifier and the columns
// passed through, and a fixed bound on what one line may cost.
constexpr std::size_t kLongestLine = 1 << 20;

// Converts every line of `input`; returns false when any line was bad or the input failed.
bool ConvertStream(const Program& program, texts::Language language, platform::InputStream& input,
                   const std::string& name, LineConverter& converter, Output& out, bool quiet) {
  bool allGood = true;
  textinput::LineReader lines(
      [&input](char* data, std::size_t size) { return input.Read(data, size); }, kLongestLine);
  std::string_view line;
  std::string reason;
  bool headerPossible = true;
  const auto bad = [&](const std::string& why) {
    if (!quiet)
      Complain(program, name + ":" + std::to_string(lines.number()) + ": " + why);
    allGood = false;
  };
  auto status = textinput::LineReader::Status::Line;
  for (;;) {
    status = lines.Next(line);
    if (status == textinput::LineReader::Status::TooLong) {
      // A comment may be as long as it likes: it is skipped without being read whole.
      if (textinput::IsBlankOrComment(line))
        continue;
      bad(texts::Format(texts::Key::LineTooLong, language, {std::to_string(kLongestLine)}));
      continue;
    }
    if (status != textinput::LineReader::Status::Line)
      break;
    if (headerPossible && !textinput::IsBlankOrComment(line)) {
      headerPossible = false;
      // A first line that names columns instead of holding numbers is a header.
      std::array<std::string_view, 32> fields;
      const std::size_t count = textinput::SplitFields(line, fields.data(), fields.size());
      if (count <= fields.size() && textinput::IsHeaderRow({fields.data(), count}))
        continue;
    }
    switch (converter.Convert(line, out.Buffer(), reason)) {
    case LineResult::Written:
      out.FlushIfFull();
      break;
    case LineResult::Skipped:
      break;
    case LineResult::Bad:
      bad(reason);
      break;
    }
  }
  if (status == textinput::LineReader::Status::ReadError) {
    Complain(program, texts::Format(texts::Key::CannotRead, language, {name, input.error()}));
    allGood = false;
  }
  return allGood;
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

  const std::unique_ptr<LineConverter> converter = make(options, language);
  Output out;
  bool allGood = true;
  for (const std::string& file : options.files) {
    platform::InputStream input(file);
    if (!input.is_open()) {
      Complain(program, texts::Format(texts::Key::CannotOpen, language, {file, input.error()}));
      allGood = false;
      continue;
    }
    const std::string name = file == "-" ? "<stdin>" : file;
    allGood =
        ConvertStream(program, language, input, name, *converter, out, options.quiet) && allGood;
  }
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
