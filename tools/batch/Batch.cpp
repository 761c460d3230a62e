#include "tools/batch/Batch.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#include "platform/ProgramInfo.h"
#include "platform/StandardStreams.h"

#include "tools/batch/LineSource.h"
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

// Converts every line of `input`; returns false when any line was bad or the input failed.
bool ConvertStream(const Program& program, texts::Language language,
                   platform::InputStream& input, const std::string& name,
                   LineConverter& converter, Output& out) {
  bool allGood = true;
  LineSource source(input);
  std::string_view line;
  std::uint64_t lineNumber = 0;
  std::string reason;
  while (source.Next(line)) {
    ++lineNumber;
    switch (converter.Convert(line, out.Buffer(), reason)) {
    case LineResult::Written:
      out.FlushIfFull();
      break;
    case LineResult::Skipped:
      break;
    case LineResult::Bad:
      Complain(program, name + ":" + std::to_string(lineNumber) + ": " + reason);
      allGood = false;
      break;
    }
  }
  if (source.readError()) {
    Complain(program, texts::Format(texts::Key::CannotRead, language,
                                    {name, source.error()}));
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
    allGood = ConvertStream(program, language, input, name, *converter, out) && allGood;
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
