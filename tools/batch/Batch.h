#pragma once
// The run of a batch converter: command line, inputs in turn, one output line per converted
// input line, every problem reported on standard error as "PROGRAM: FILE:LINE: reason".

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "messages/Texts.h"
#include "tools/batch/Options.h"

namespace batch {

/// The version the batch converters print for --version.
inline constexpr const char* kVersion = "1.1.0";

/// What became of one input line.
enum class LineResult {
  Written, ///< its output line was appended
  Skipped, ///< blank or a comment
  Bad,     ///< not converted; the reason says why
};

/// A program's work on one line.
class LineConverter {
public:
  virtual ~LineConverter() = default;
  /// Converts `line` (without its newline): appends the output line, newline included, to `out`
  /// and returns Written; or returns Skipped; or returns Bad with `reason` set (in the user's
  /// language) and `out` as it was.
  virtual LineResult Convert(std::string_view line, std::string& out, std::string& reason) = 0;
  /// Converts `count` lines exactly as Convert converts each in turn: appends their output
  /// lines to `out` in order and sets `results[i]`, and `reasons[i]` where it is Bad. A
  /// program whose conversion takes several points at once converts them together here; the
  /// default converts one line at a time.
  virtual void ConvertLines(const std::string_view* lines, std::size_t count, std::string& out,
                            LineResult* results, std::string* reasons) {
    for (std::size_t i = 0; i < count; ++i)
      results[i] = Convert(lines[i], out, reasons[i]);
  }
};

/// What the run needs to know of the program.
struct Program {
  const char* name;    ///< as in its messages, e.g. "xy2bl"
  const char* usage;   ///< the program and its words, for Key::Usage (no newline)
  texts::Key help;     ///< the text of --help
  int defaultDecimals; ///< --decimals when not given
};

/// Makes the program's line converter for the options and the user's language.
using MakeConverter =
    std::function<std::unique_ptr<LineConverter>(const Options&, texts::Language)>;

/// Runs the program and returns its exit status: 0 when every line was converted or skipped,
/// 1 when a line was bad or an input or the output failed, 2 when the command line was wrong.
int RunBatch(const Program& program, int argc, const char* const* argv,
             const MakeConverter& make) noexcept;

} // namespace batch
