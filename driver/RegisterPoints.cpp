#include "driver/RegisterPoints.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "convert/basConvert.h"
#include "driver/CommandLine.h"
#include "driver/FieldBook.h"
#include "driver/Registrar.h"
#include "driver/Version.h"
#include "driver/Workspace.h"
#include "platform/Message.h"
#include "shapefile/DecimalText.h"

namespace registration {
namespace {

constexpr int kRegistered = 0;
constexpr int kNotRegistered = 1;
constexpr int kBadInput = 2;

constexpr const char* kUsage = "usage: register-points [--zone N] [--append] USER [FILE...]\n"
                               "Try 'register-points --help' for more information.\n";

constexpr const char* kHelp =
    R"(usage: register-points [--zone N] [--append] USER [FILE...]

Registers the points of a field book for USER in one run: every point as register-point
would register it, in input order, in the layer USER/point.shp (.shx, .dbf, .prj, .cpg).

Input: the FILEs in turn, or standard input when none is given ("-" also names standard
input). One point per line:
  NAME X Y     the point's name, X metres north and Y metres east of the zone origin
Fields are separated by blanks, tabs or commas (a run of them counts as one). Blank lines
and lines starting with "#" are skipped, and so is a UTF-8 byte order mark. The first line
that is not blank or a comment is a header, and skipped, when it reads NAME X Y (in any
letter case).

Options:
  --zone N     the zone of the plane rectangular coordinates, 1 to 19 (default 7)
  --append     add the points to the user's layer (the template when there is none)
               instead of starting afresh from the template
  -h, --help   show this help and exit
  --version    show the version and exit

All or nothing: every line is checked and converted before anything is touched. Lines
that are not good points are all reported as FILE:LINE: reason ("<stdin>" for standard
input), and nothing is registered. A run either registers every point or leaves the
user's layer exactly as it was.

The workspace (the folder holding NewData/ and the users' folders) is the folder of this
program, or the folder named by the environment variable REGISTER_POINT_WORKSPACE.

Exit status: 0 registered; 1 not registered (the workspace, the template or the disk;
the reason on standard error); 2 the command line or the input is wrong.
)";

void Say(const std::string& text) {
  const std::string line = "register-points: " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

struct Options {
  int zone = 7;
  bool append = false;
  std::string user;
  std::vector<std::string> files;
};

// Reads the whole of `fd` into `text`; false with errno set on failure.
bool ReadAll(int fd, std::string& text) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    if (n == 0)
      return true;
    text.append(buffer, static_cast<size_t>(n));
  }
}

struct Input {
  std::string label; // the file as named in messages
  std::string text;
};

std::optional<Input> ReadInput(const std::string& file) {
  Input input;
  if (file == "-") {
    input.label = "<stdin>";
    if (!ReadAll(STDIN_FILENO, input.text)) {
      Say("cannot read standard input: " + std::string(std::strerror(errno)));
      return std::nullopt;
    }
    return input;
  }
  input.label = file;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    Say("cannot open " + file + ": " + std::strerror(errno));
    return std::nullopt;
  }
  const bool ok = ReadAll(fd, input.text);
  const int error = errno;
  ::close(fd);
  if (!ok) {
    Say("cannot read " + file + ": " + std::strerror(error));
    return std::nullopt;
  }
  return input;
}

// Parses the command line; std::nullopt (with the reason said) when it is wrong.
std::optional<Options> ParseOptions(const std::vector<std::string>& args) {
  Options options;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--append") {
      options.append = true;
    } else if (arg == "--zone" || arg.starts_with("--zone=")) {
      std::string value;
      if (arg == "--zone") {
        if (++i == args.size()) {
          Say("--zone needs a zone number");
          return std::nullopt;
        }
        value = args[i];
      } else {
        value = arg.substr(7);
      }
      int zone = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), zone);
      if (ec != std::errc() || end != value.data() + value.size() || zone < 1 || zone > 19) {
        Say("--zone takes a zone number from 1 to 19, not \"" + value + "\"");
        return std::nullopt;
      }
      options.zone = zone;
    } else if (arg.size() > 1 && arg[0] == '-') {
      Say("unknown option " + arg);
      return std::nullopt;
    } else {
      break;
    }
  }
  if (i == args.size()) {
    Say("a user name is needed");
    return std::nullopt;
  }
  options.user = args[i++];
  options.files.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  if (options.files.empty())
    options.files.push_back("-");
  if (const auto why = basMain::UserNameProblem(options.user); !why.empty()) {
    Say(why);
    return std::nullopt;
  }
  return options;
}

// Why the line's point cannot be registered, or empty when `point` holds it converted.
std::string CheckLine(const FieldBookLine& line, int zone, SurveyedPoint& point) {
  if (auto why = basMain::PointNameProblem(line.name); !why.empty())
    return why;
  const auto x = shapefile::ParsePlainDecimal(line.xText);
  if (!x)
    return "X \"" + line.xText + "\" is not a plain decimal number";
  const auto y = shapefile::ParsePlainDecimal(line.yText);
  if (!y)
    return "Y \"" + line.yText + "\" is not a plain decimal number";
  double B = 0, L = 0, Gamma = 0;
  const auto status = basConvert::SD0_TKXY2BL(*x, *y, B, L, Gamma, zone);
  if (status != basConvert::ConversionStatus::Converted)
    return "the point could not be converted";
  if (!(std::fabs(B) <= 90.0) || !(std::fabs(L) <= 180.0))
    return "the point converts to a position off the globe";
  point = SurveyedPoint{line.name, line.xText, line.yText, B, L};
  return {};
}

int Run(const std::string& programFolder, const std::vector<std::string>& args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kHelp, stdout);
    return std::fflush(stdout) == 0 ? kRegistered : kNotRegistered;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("register-points %s\n", std::string(Version()).c_str());
    return std::fflush(stdout) == 0 ? kRegistered : kNotRegistered;
  }
  const auto options = ParseOptions(args);
  if (!options) {
    std::fputs(kUsage, stderr);
    return kBadInput;
  }

  std::string why;
  const std::string root = Workspace::Locate(programFolder, why);
  if (root.empty()) {
    Say(why + "; nothing was registered");
    return kNotRegistered;
  }

  // Every line is read, checked and converted before the user's layer is touched.
  std::vector<SurveyedPoint> points;
  std::vector<std::string> where; // FILE:LINE of each point, for messages
  std::vector<std::string> problems;
  {
    // The conversion's own messages would repeat, once a point, what the line's reason says.
    platform::ScopedMessageSink quiet([](const platform::Message&) {});
    for (const auto& file : options->files) {
      const auto input = ReadInput(file);
      if (!input)
        return kBadInput;
      std::vector<FieldBookLine> lines;
      std::vector<FieldBookError> errors;
      ReadFieldBook(input->text, lines, errors);
      // Reasons in line order: the lines that are no points at all and the bad points merge.
      auto error = errors.begin();
      const auto sayErrorsBefore = [&](std::int64_t number) {
        for (; error != errors.end() && error->number < number; ++error) {
          problems.push_back(input->label + ":" + std::to_string(error->number) + ": " +
                             error->reason);
        }
      };
      points.reserve(points.size() + lines.size());
      where.reserve(points.size() + lines.size());
      for (const auto& line : lines) {
        sayErrorsBefore(line.number);
        const std::string at = input->label + ":" + std::to_string(line.number);
        SurveyedPoint point;
        if (auto reason = CheckLine(line, options->zone, point); !reason.empty()) {
          problems.push_back(at + ": " + reason);
        } else {
          points.push_back(std::move(point));
          where.push_back(at);
        }
      }
      sayErrorsBefore(INT64_MAX);
    }
  }
  if (problems.empty() && points.empty())
    problems.push_back("the input holds no points");

  Workspace workspace(root);
  Registrar registrar(workspace, options->user, options->append);
  if (problems.empty()) {
    if (registrar.Prepare(why) != Outcome::Registered) {
      if (!why.empty())
        Say(why + "; nothing was registered");
      return kNotRegistered;
    }
    // Every value must fit its field of the layer the points go to; the user's name is the same
    // on every line.
    if (!registrar.Base().Fits(FieldValue{"USER", options->user}, why)) {
      problems.push_back(why);
    } else {
      for (std::size_t i = 0; i < points.size(); ++i) {
        for (const auto& value : FieldValues(points[i], options->user)) {
          if (value.field != "USER" && !registrar.Base().Fits(value, why)) {
            problems.push_back(where[i] + ": " + why);
            break;
          }
        }
      }
    }
  }
  if (!problems.empty()) {
    std::string text;
    for (const auto& p : problems)
      text += p + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    Say("nothing was registered");
    return kBadInput;
  }

  if (registrar.Register(points, why) != Outcome::Registered) {
    if (!why.empty())
      Say(why + "; nothing was registered");
    return kNotRegistered;
  }
  return kRegistered;
}

} // namespace

int RegisterPointsMain(const std::string& programFolder,
                       const std::vector<std::string>& args) noexcept {
  try {
    return Run(programFolder, args);
  } catch (...) {
    Say("unexpected failure; nothing was registered");
    return kNotRegistered;
  }
}

} // namespace registration
