#include "driver/RegisterPoints.h"
#include "driver/Texts.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "convert/basConvert.h"
#include "driver/CommandLine.h"
#include "driver/FieldBook.h"
#include "driver/Registrar.h"
#include "driver/Version.h"
#include "driver/Workspace.h"
#include "platform/CodePage932.h"
#include "platform/Message.h"
#include "platform/StandardStreams.h"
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

struct Input {
  std::string label; // the file as named in messages
  std::string text;
};

std::optional<Input> ReadInput(const std::string& file) {
  Input input;
  input.label = file == "-" ? "<stdin>" : file;
  platform::InputStream stream(file);
  if (!stream.is_open()) {
    Say(texts::Say(texts::Key::CannotOpen, {texts::Quote(file), stream.error()}));
    return std::nullopt;
  }
  char buffer[1 << 16];
  for (std::ptrdiff_t n; (n = stream.Read(buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      Say(file == "-" ? texts::Say(texts::Key::CannotReadStdin, {stream.error()})
                      : texts::Say(texts::Key::CannotRead, {texts::Quote(file), stream.error()}));
      return std::nullopt;
    }
    input.text.append(buffer, static_cast<std::size_t>(n));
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
          Say(texts::Say(texts::Key::ZoneNeedsNumber));
          return std::nullopt;
        }
        value = args[i];
      } else {
        value = arg.substr(7);
      }
      int zone = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), zone);
      if (ec != std::errc() || end != value.data() + value.size() || zone < 1 || zone > 19) {
        Say(texts::Say(texts::Key::BadZoneOption, {texts::Quote(value)}));
        return std::nullopt;
      }
      options.zone = zone;
    } else if (arg.size() > 1 && arg[0] == '-') {
      Say(texts::Say(texts::Key::UnknownOption, {texts::Quote(arg)}));
      return std::nullopt;
    } else {
      break;
    }
  }
  if (i == args.size()) {
    Say(texts::Say(texts::Key::UserNameNeeded));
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

// Why the line's point cannot be registered, or empty when `point` holds it converted (and
// `x`, `y` the plane coordinates read, metres north and east).
std::string CheckLine(const FieldBookLine& line, int zone, SurveyedPoint& point, double& x,
                      double& y) {
  if (auto why = basMain::PointNameProblem(std::string(line.name)); !why.empty())
    return why;
  const auto readX = shapefile::ParsePlainDecimal(line.xText);
  if (!readX)
    return texts::Say(texts::Key::NotPlainDecimal, {"X", texts::Quote(line.xText)});
  const auto readY = shapefile::ParsePlainDecimal(line.yText);
  if (!readY)
    return texts::Say(texts::Key::NotPlainDecimal, {"Y", texts::Quote(line.yText)});
  x = *readX;
  y = *readY;
  double B = 0, L = 0, Gamma = 0;
  const auto status = basConvert::SD0_TKXY2BL(x, y, B, L, Gamma, zone);
  if (status != basConvert::ConversionStatus::Converted)
    return texts::Say(texts::Key::NotConverted);
  if (!basConvert::IsOnTheGlobe(B, L))
    return texts::Say(texts::Key::OffTheGlobe);
  point = SurveyedPoint{line.name, line.xText, line.yText, B, L};
  return {};
}

// The widest values of a field book: the values of a numeric field, written with any fixed
// number of decimals, grow no shorter as they grow in size, so the largest positive and the
// most negative stand for all the others. A name's width depends on the table's encoding, so
// the longest in each encoding a table may use is kept.
struct Extremes {
  struct Value {
    double number = 0;
    std::string_view text;
  };
  Value largestX, smallestX, largestY, smallestY;
  std::string_view longestCp932Name, longestUtf8Name;
  std::size_t cp932Bytes = 0;

  void Take(const SurveyedPoint& p, double x, double y) {
    if (largestX.text.empty()) { // the first point
      largestX = smallestX = {x, p.xText};
      largestY = smallestY = {y, p.yText};
    }
    if (x > largestX.number)
      largestX = {x, p.xText};
    if (x < smallestX.number)
      smallestX = {x, p.xText};
    if (y > largestY.number)
      largestY = {y, p.yText};
    if (y < smallestY.number)
      smallestY = {y, p.yText};
    if (const std::size_t bytes = Cp932Size(p.name); bytes > cp932Bytes) {
      cp932Bytes = bytes;
      longestCp932Name = p.name;
    }
    if (p.name.size() > longestUtf8Name.size())
      longestUtf8Name = p.name;
  }

  // Two points that together hold every widest value.
  std::array<SurveyedPoint, 2> Widest() const {
    return {SurveyedPoint{longestCp932Name, largestX.text, largestY.text},
            SurveyedPoint{longestUtf8Name, smallestX.text, smallestY.text}};
  }

private:
  static std::size_t Cp932Size(std::string_view name) {
    const auto encoded = platform::Utf8ToCp932(name);
    return encoded ? encoded->size() : SIZE_MAX;
  }
};

// The field book, read whole: the texts of its files, which its points point into.
struct FieldBook {
  std::vector<Input> inputs;
  std::int64_t points = 0;
  Extremes extremes;
  std::vector<std::string> problems;
};

// Reads, checks and converts every line, keeping nothing per point.
bool ReadAndCheck(const Options& options, FieldBook& book) {
  // The conversion's own messages would repeat, once a point, what the line's reason says.
  platform::ScopedMessageSink quiet([](const platform::Message&) {});
  for (const auto& file : options.files) {
    auto input = ReadInput(file);
    if (!input)
      return false;
    book.inputs.push_back(std::move(*input));
  }
  for (const Input& in : book.inputs) {
    FieldBookReader reader(in.text);
    FieldBookLine line;
    std::string error;
    SurveyedPoint point;
    double x = 0, y = 0;
    while (reader.Next(line, error)) {
      if (error.empty())
        error = CheckLine(line, options.zone, point, x, y);
      if (!error.empty()) {
        book.problems.push_back(in.label + ":" + std::to_string(line.number) + ": " + error);
        continue;
      }
      ++book.points;
      book.extremes.Take(point, x, y);
    }
  }
  if (book.problems.empty() && book.points == 0)
    book.problems.push_back(texts::Say(texts::Key::NoPoints));
  return true;
}

// Every point of the book in order, made one at a time as it is added.
class PointFeed {
public:
  PointFeed(const FieldBook& book, int zone) : book_(book), zone_(zone) {}

  bool Next(SurveyedPoint& point) {
    FieldBookLine line;
    std::string error;
    double x = 0, y = 0;
    while (input_ < book_.inputs.size()) {
      if (!reader_)
        reader_.emplace(book_.inputs[input_].text);
      while (reader_->Next(line, error)) {
        if (error.empty() && CheckLine(line, zone_, point, x, y).empty())
          return true;
      }
      reader_.reset();
      ++input_;
    }
    return false;
  }

private:
  const FieldBook& book_;
  int zone_;
  std::size_t input_ = 0;
  std::optional<FieldBookReader> reader_;
};

// The lines whose values do not fit the fields of `base`, as FILE:LINE: reason.
void ReportWhatDoesNotFit(const FieldBook& book, const Options& options, const TemplateLayer& base,
                          std::vector<std::string>& problems) {
  std::string why;
  for (const auto& in : book.inputs) {
    FieldBookReader reader(in.text);
    FieldBookLine line;
    std::string error;
    while (reader.Next(line, error)) {
      // Every line was found good before: only what it holds is needed here, not its position.
      const SurveyedPoint point{line.name, line.xText, line.yText};
      if (error.empty() && !ValuesFit(base, point, options.user, why))
        problems.push_back(in.label + ":" + std::to_string(line.number) + ": " + why);
    }
  }
}

// Whether every value of the book fits its field of `base`; when not, the reasons are in
// `problems`.
bool BookFits(const FieldBook& book, const Options& options, const TemplateLayer& base,
              std::vector<std::string>& problems) {
  problems.clear();
  std::string why;
  if (!base.Fits(FieldValue{"USER", options.user}, why)) {
    problems.push_back(why);
    return false;
  }
  // The widest values stand for all; only when one of them does not fit are the lines named.
  for (const auto& widest : book.extremes.Widest()) {
    if (!ValuesFit(base, widest, options.user, why)) {
      ReportWhatDoesNotFit(book, options, base, problems);
      return problems.empty();
    }
  }
  return true;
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
    Say(texts::Say(texts::Key::NothingRegistered, {why}));
    return kNotRegistered;
  }

  // Every line is read, checked and converted before the user's layer is touched.
  FieldBook book;
  if (!ReadAndCheck(*options, book))
    return kBadInput;

  Workspace workspace(root);
  Registrar registrar(workspace, options->user, options->append);
  auto& problems = book.problems;
  if (problems.empty()) {
    std::vector<std::string> misfits;
    const auto fits = [&](const TemplateLayer& base) {
      return BookFits(book, *options, base, misfits);
    };
    switch (registrar.Prepare(fits, why)) {
    case Outcome::Registered:
      break;
    case Outcome::DoesNotFit:
      problems = std::move(misfits);
      break;
    case Outcome::NotRegistered:
      if (!why.empty())
        Say(texts::Say(texts::Key::NothingRegistered, {why}));
      return kNotRegistered;
    }
  }
  if (!problems.empty()) {
    std::string text;
    for (const auto& p : problems)
      text += p + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    Say(texts::Say(texts::Key::NothingRegisteredAlone));
    return kBadInput;
  }

  PointFeed feed(book, options->zone);
  const auto next = [&](SurveyedPoint& p) { return feed.Next(p); };
  if (registrar.Register(book.points, next, why) != Outcome::Registered) {
    if (!why.empty())
      Say(texts::Say(texts::Key::NothingRegistered, {why}));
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
    Say(texts::Say(texts::Key::NothingRegistered, {texts::Say(texts::Key::Unexpected)}));
    return kNotRegistered;
  }
}

} // namespace registration
