// xy2bl: converts Japanese plane rectangular coordinates to latitude, longitude and meridian
// convergence on GRS-80, one point per line, as fast as the conversion allows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/basConvert.h"
#include "platform/Message.h"
#include "tools/batch/Batch.h"
#include "tools/batch/BlockConverter.h"
#include "tools/batch/Output.h"
#include "tools/xy2bl/PointLine.h"

namespace {

constexpr const char* kUsage =
    "usage: xy2bl [-z N] [--id] [--csv] [--dms] [--lonlat] [--decimals N] [-q] [FILE...]\n";

constexpr const char* kHelp =
    R"(usage: xy2bl [-z N] [--id] [--csv] [--dms] [--lonlat] [--decimals N] [-q] [FILE...]

Converts points of the Japanese plane rectangular coordinate system (zones 1 to 19) to
latitude, longitude and meridian convergence on the GRS-80 ellipsoid.

Input: the FILEs in turn, or standard input when none is given ("-" also names standard
input). One point per line:
  ZONE X Y     zone number 1-19, X northing and Y easting in metres
  X Y          the same when --zone N gives the zone for every line
  ID ...       with --id, an identifier first (any text without separators)
Each line has its own separator: the one of tab, semicolon and comma it holds most often
(blanks and tabs, a run counting as one, when it holds none or a single tab); with a
comma or semicolon an empty cell is an empty field. Quoted fields ("A,1", "" for a quote),
LF, CRLF or CR line ends and UTF-16 with its byte order mark are read. Blank lines, lines
whose first field starts with "#", rows of empty cells and a UTF-8 byte order mark at the
start of an input are skipped. Full-width digits and thousands separators (-54,395.672)
are read too. Numbers are plain decimals such as -54395.672, 30965, 1.5e3;
"nan" and "inf" are refused.
The first line of an input that is not blank or a comment is a header, and skipped, when
no field of it is a number and one names a column ("NAME,X,Y", "点名,X,Y,標高", "B L").
Columns after the point (a height, a code) are passed through: written after the output
fields, separated by a blank (a comma with --csv), as they were. A line longer than
1048576 bytes is a bad line.

Output: one line per converted point, on standard output:
  B L GAMMA    latitude (north positive), longitude (east positive) and meridian
               convergence (negative east of the central meridian in the northern
               hemisphere), in decimal degrees with 10 decimals (see --decimals),
               separated by one blank,
               e.g. "35.5092158030 137.5080288777 -0.1982763182". A value that shows as
               nothing but zeros is written without a minus sign.
  ID B L GAMMA with --id: the line's identifier first, so that output lines stay matched
               to input lines when some are skipped

Options:
  -z, --zone N every line holds only X Y (after its ID), in zone N: 1-19, or the EPSG
               code of the zone's system, JGD2011 6669-6687 or JGD2000 2443-2461
               ("6675" and "EPSG:6675" are zone 7)
  --id         each line starts with an identifier, copied to its output line
  --csv        separate the output fields with commas instead of blanks
  --dms        write each angle as degrees, minutes and seconds: an optional "-", whole
               degrees, whole minutes and seconds with 5 decimals, separated by blanks,
               e.g. "35 30 33.17689 137 30 28.90396 -0 11 53.79475" (with --csv:
               "35 30 33.17689,137 30 28.90396,-0 11 53.79475"). Seconds that would show
               as 60.00000 carry into the minutes, and 60 minutes into the degrees.
  --lonlat     write longitude before latitude ("L B GAMMA"), the order of GIS software
  --decimals N decimals of the angles, 0-15 (default 10); with --dms the seconds get
               N - 5 decimals, at least 0
  -q, --quiet  do not report bad lines one by one (the exit status still says so)
  -h, --help   show this help and exit
  --version    show the version and exit

A line that is not a point (too few fields, not a number, zone outside 1-19),
or whose point cannot be converted (the footpoint latitude does not converge, the
arithmetic fails, or the result is off the globe: a latitude beyond 90 degrees or a
longitude beyond 180, as a point far outside its zone gives), is reported on standard
error as "xy2bl: FILE:LINE: reason"
("<stdin>" for standard input), and skipped; the other lines are still converted.
Messages are in Japanese when the locale (LC_ALL, LC_MESSAGES or LANG, the first one set)
starts with "ja", in English otherwise.

Exit status: 0 when every line was converted or skipped, 1 when any line was bad or a
file could not be read, 2 when the command line was wrong.
)";

class PlaneToGeodeticLines final
    : public batch::BlockConverter<PlaneToGeodeticLines, xy2bl::ParsedLine,
                                   basConvert::ConversionStatus> {
public:
  PlaneToGeodeticLines(const batch::Options& options, texts::Language language)
      : language_(language) {
    layout_.id = options.id;
    layout_.fixedZone = options.zone;
    style_.csv = options.csv;
    style_.dms = options.dms;
    style_.lonlat = options.lonlat;
    style_.decimals = options.decimals;
  }

  xy2bl::ParsedLine Parse(std::string_view line) const {
    return xy2bl::ParseLine(line, layout_, language_);
  }
  static bool HasPoint(const xy2bl::ParsedLine& parsed) {
    return parsed.kind == xy2bl::LineKind::Point;
  }
  static void Input(const xy2bl::ParsedLine& parsed, double& first, double& second,
                    std::int32_t& zone) {
    first = parsed.point.x;
    second = parsed.point.y;
    zone = parsed.point.zone;
  }
  static void ConvertMany(const double* first, const double* second, const std::int32_t* zone,
                          double* a, double* b, double* c, basConvert::ConversionStatus* status,
                          std::size_t count) {
    basConvert::SD0_TKXY2BL_Many(first, second, zone, a, b, c, status, count);
  }

  // The line's result once its point, if any, is converted.
  batch::LineResult Finish(xy2bl::ParsedLine& parsed, basConvert::ConversionStatus status, double B,
                           double L, double Gamma, std::string& out, std::string& reason) const {
    using batch::LineResult;
    if (parsed.kind == xy2bl::LineKind::Skip)
      return LineResult::Skipped;
    if (parsed.kind == xy2bl::LineKind::Bad) {
      reason = std::move(parsed.reason);
      return LineResult::Bad;
    }
    if (status != basConvert::ConversionStatus::Converted) {
      reason = texts::Format(status == basConvert::ConversionStatus::NotConverged
                                 ? texts::Key::NotConverged
                                 : texts::Key::ArithmeticFails,
                             language_);
      return LineResult::Bad;
    }
    if (!basConvert::IsOnTheGlobe(B, L)) {
      reason = texts::Format(texts::Key::OffTheGlobe, language_);
      return LineResult::Bad;
    }
    const std::size_t before = out.size();
    if (layout_.id) {
      out += parsed.id;
      out += style_.csv ? ',' : ' ';
    }
    if (!xy2bl::AppendResult(out, B, L, Gamma, style_)) {
      out.resize(before);
      reason = texts::Format(texts::Key::TooLargeForDms, language_);
      return LineResult::Bad;
    }
    batch::AppendRest(out, parsed.rest, style_.csv, parsed.restSeparator);
    return LineResult::Written;
  }

  texts::Language language_;
  xy2bl::LineLayout layout_;
  xy2bl::OutputStyle style_;
};

} // namespace

int main(int argc, char** argv) {
  // Each bad point is reported with its line instead of the conversion's own messages.
  const platform::ScopedMessageSink quiet([](const platform::Message&) {});
  const batch::Program program{"xy2bl", kUsage, kHelp, 10};
  return batch::RunBatch(program, argc, argv,
                         [](const batch::Options& options, texts::Language language) {
                           return std::make_unique<PlaneToGeodeticLines>(options, language);
                         });
}
