// xy2bl: converts Japanese plane rectangular coordinates to latitude, longitude and meridian
// convergence on GRS-80, one point per line, as fast as the conversion allows.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/basConvert.h"
#include "platform/Message.h"
#include "platform/ProgramInfo.h"
#include "platform/StandardStreams.h"
#include "tools/xy2bl/PointLine.h"

namespace {

constexpr const char* kUsage = "usage: xy2bl [--zone N] [--csv] [--dms] [FILE...]\n"
                               "Try 'xy2bl --help' for more information.\n";

constexpr const char* kHelp =
    R"(usage: xy2bl [--zone N] [--csv] [--dms] [FILE...]

Converts points of the Japanese plane rectangular coordinate system (zones 1 to 19) to
latitude, longitude and meridian convergence on the GRS-80 ellipsoid.

Input: the FILEs in turn, or standard input when none is given ("-" also names standard
input). One point per line:
  ZONE X Y     zone number 1-19, X northing and Y easting in metres
  X Y          the same when --zone N gives the zone for every line
Fields are separated by blanks, tabs or commas (a run of them counts as one). Blank lines
and lines whose first field starts with "#" are skipped. Numbers are plain decimals such
as -54395.672, 30965, 1.5e3; "nan" and "inf" are refused.

Output: one line per converted point, on standard output:
  B L GAMMA    latitude (north positive), longitude (east positive) and meridian
               convergence (negative east of the central meridian in the northern
               hemisphere), in decimal degrees with 10 decimals, separated by one blank,
               e.g. "35.5092158030 137.5080288777 -0.1982763182". A value that shows as
               nothing but zeros is written without a minus sign.

Options:
  --zone N     every line holds only X Y, in zone N (1-19)
  --csv        separate the three angles with commas instead of blanks
  --dms        write each angle as degrees, minutes and seconds: an optional "-", whole
               degrees, whole minutes and seconds with 5 decimals, separated by blanks,
               e.g. "35 30 33.17689 137 30 28.90396 -0 11 53.79475" (with --csv:
               "35 30 33.17689,137 30 28.90396,-0 11 53.79475"). Seconds that would show
               as 60.00000 carry into the minutes, and 60 minutes into the degrees.
  -h, --help   show this help and exit

A line that is not a point (wrong number of fields, not a number, zone outside 1-19),
or whose point cannot be converted (the footpoint latitude does not converge, or the
arithmetic fails), is reported on standard error as FILE:LINE: reason ("<stdin>" for
standard input), and skipped; the other lines are still converted.

Exit status: 0 when every line was converted or skipped, 1 when any line was bad or a
file could not be read, 2 when the command line was wrong.
)";

struct Options {
  std::optional<std::int32_t> zone;
  xy2bl::OutputStyle style;
  std::vector<std::string> files;
};

enum class ParseResult { Run, Help, Error };

ParseResult ParseArguments(const std::vector<std::string>& args, Options& options,
                           std::string& error) {
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
      options.files.emplace_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "--help") {
      return ParseResult::Help;
    } else if (arg == "--csv") {
      options.style.csv = true;
    } else if (arg == "--dms") {
      options.style.dms = true;
    } else if (arg == "--zone" || arg.starts_with("--zone=")) {
      std::string_view value;
      if (arg == "--zone") {
        if (i + 1 >= args.size()) {
          error = "--zone needs a zone number";
          return ParseResult::Error;
        }
        value = args[++i];
      } else {
        value = arg.substr(7);
      }
      options.zone = xy2bl::ParseZone(value);
      if (!options.zone) {
        error = "--zone needs a zone number from 1 to 19, not \"" + std::string(value) + "\"";
        return ParseResult::Error;
      }
    } else {
      error = "unknown option " + std::string(arg);
      return ParseResult::Error;
    }
  }
  return ParseResult::Run;
}

void WriteStderr(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
}

// Buffered standard output, written in large blocks.
class Output {
public:
  static constexpr std::size_t kBlock = 1 << 20;

  Output() { buffer_.reserve(kBlock + 4096); }
  std::string& Buffer() { return buffer_; }
  bool failed() const { return failed_; }

  void FlushIfFull() {
    if (buffer_.size() >= kBlock)
      Flush();
  }

  void Flush() {
    std::string error;
    if (!failed_ && !platform::WriteStandardOutput(buffer_, error)) {
      failed_ = true;
      WriteStderr("xy2bl: cannot write the output: " + error + "\n");
    }
    buffer_.clear();
  }

private:
  std::string buffer_;
  bool failed_ = false;
};

// Lines of an input, read in large blocks. A last line without a newline counts.
class LineSource {
public:
  explicit LineSource(platform::InputStream& input) : input_(input), buffer_(kBlock) {}

  // The next line without its newline; false at the end of the input or on a read error.
  bool Next(std::string_view& line) {
    while (true) {
      const char* start = buffer_.data() + begin_;
      if (const void* nl = std::memchr(start, '\n', end_ - begin_)) {
        const auto length = static_cast<std::size_t>(static_cast<const char*>(nl) - start);
        line = std::string_view(start, length);
        begin_ += length + 1;
        return true;
      }
      if (eof_) {
        if (begin_ == end_)
          return false;
        line = std::string_view(start, end_ - begin_);
        begin_ = end_;
        return true;
      }
      Refill();
    }
  }

  bool readError() const { return readError_; }

private:
  static constexpr std::size_t kBlock = 1 << 20;

  void Refill() {
    // Keep the unfinished line at the front and make room behind it.
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    if (end_ == buffer_.size())
      buffer_.resize(buffer_.size() * 2);
    const std::ptrdiff_t n = input_.Read(buffer_.data() + end_, buffer_.size() - end_);
    if (n < 0)
      readError_ = true;
    if (n <= 0) {
      eof_ = true;
    } else {
      end_ += static_cast<std::size_t>(n);
    }
  }

  platform::InputStream& input_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  bool readError_ = false;
};

std::string StatusReason(basConvert::ConversionStatus status) {
  return status == basConvert::ConversionStatus::NotConverged
             ? "not converted: the footpoint latitude does not converge"
             : "not converted: the arithmetic fails for these coordinates";
}

// Converts every line of `input`; returns false when any line was bad or the input failed.
bool ConvertStream(platform::InputStream& input, const std::string& name, const Options& options,
                   Output& out) {
  bool allGood = true;
  LineSource source(input);
  std::string_view line;
  std::uint64_t lineNumber = 0;
  const auto report = [&](const std::string& reason) {
    WriteStderr(name + ":" + std::to_string(lineNumber) + ": " + reason + "\n");
    allGood = false;
  };
  while (source.Next(line)) {
    ++lineNumber;
    const xy2bl::ParsedLine parsed = xy2bl::ParseLine(line, options.zone);
    if (parsed.kind == xy2bl::LineKind::Skip)
      continue;
    if (parsed.kind == xy2bl::LineKind::Bad) {
      report(parsed.reason);
      continue;
    }
    double B = 0, L = 0, Gamma = 0;
    const auto status =
        basConvert::SD0_TKXY2BL(parsed.point.x, parsed.point.y, B, L, Gamma, parsed.point.zone);
    if (status != basConvert::ConversionStatus::Converted) {
      report(StatusReason(status));
      continue;
    }
    if (!xy2bl::AppendResult(out.Buffer(), B, L, Gamma, options.style)) {
      report("not converted: the result is too large for degrees, minutes and seconds");
      continue;
    }
    out.FlushIfFull();
  }
  if (source.readError()) {
    WriteStderr(name + ": cannot read: " + input.error() + "\n");
    allGood = false;
  }
  return allGood;
}

int Run(const std::vector<std::string>& args) {
  Options options;
  std::string error;
  switch (ParseArguments(args, options, error)) {
  case ParseResult::Help:
    std::fputs(kHelp, stdout);
    return 0;
  case ParseResult::Error:
    WriteStderr("xy2bl: " + error + "\n" + kUsage);
    return 2;
  case ParseResult::Run:
    break;
  }
  if (options.files.empty())
    options.files.emplace_back("-");

  // Each bad point is reported with its line instead of the conversion's own messages.
  const platform::ScopedMessageSink quiet([](const platform::Message&) {});
  Output out;
  bool allGood = true;
  for (const std::string& file : options.files) {
    platform::InputStream input(file);
    if (!input.is_open()) {
      WriteStderr(file + ": cannot open: " + input.error() + "\n");
      allGood = false;
      continue;
    }
    allGood = ConvertStream(input, file == "-" ? "<stdin>" : file, options, out) && allGood;
  }
  out.Flush();
  return allGood && !out.failed() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  platform::UseBinaryStandardStreams();
  try {
    return Run(platform::Arguments(argc, argv));
  } catch (const std::exception& e) {
    WriteStderr(std::string("xy2bl: ") + e.what() + "\n");
    return 1;
  }
}
