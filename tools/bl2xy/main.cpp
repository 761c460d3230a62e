// bl2xy: converts latitude and longitude on GRS-80 to Japanese plane rectangular coordinates
// and meridian convergence, one point per line; the counterpart of xy2bl.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/GeodeticToPlane.h"
#include "tools/batch/Batch.h"
#include "tools/batch/BlockConverter.h"
#include "tools/batch/Output.h"
#include "tools/bl2xy/GeodeticLine.h"

namespace {

constexpr const char* kUsage =
    "usage: bl2xy [-z N] [--id] [--csv] [--dms] [--lonlat] [--decimals N] [-q] [FILE...]\n";

constexpr const char* kHelp =
    R"(usage: bl2xy [-z N] [--id] [--csv] [--dms] [--lonlat] [--decimals N] [-q] [FILE...]

Converts latitude and longitude on the GRS-80 ellipsoid (JGD2000, JGD2011) to the Japanese
plane rectangular coordinate system (zones 1 to 19) and the meridian convergence.

Input: the FILEs in turn, or standard input when none is given ("-" also names standard
input). One point per line:
  ZONE B L     zone number 1-19, latitude B (north positive) and longitude L (east
               positive) in decimal degrees, e.g. "7 35.5092158030 137.5080288777"
  B L          the same when --zone N gives the zone for every line
  ID ...       with --id, an identifier first (any text without separators)
With --dms each angle is three fields, degrees minutes seconds: whole degrees with an
optional sign that stands for the whole angle, whole minutes 0-59 and seconds from 0 to
below 60, e.g. "7 35 30 33.17689 137 30 28.90396" (-0 11 53.79475 is -0.19827632 degree).
This is the form xy2bl --dms writes.
Each line has its own separator: the one of tab, semicolon and comma it holds most often
(blanks and tabs, a run counting as one, when it holds none or a single tab); with a
comma or semicolon an empty cell is an empty field. Quoted fields ("A,1", "" for a quote),
LF, CRLF or CR line ends and UTF-16 with its byte order mark are read. Blank lines, lines
whose first field starts with "#", rows of empty cells and a UTF-8 byte order mark at the
start of an input are skipped. Full-width digits and thousands separators (-54,395.672)
are read too. Numbers are plain decimals such as 35.5, -0.25, 1.375e2; "nan"
and "inf" are refused.
The first line of an input that is not blank or a comment is a header, and skipped, when
no field of it is a number and one names a column ("NAME,X,Y", "点名,X,Y,標高", "B L").
Columns after the point (a height, a code) are passed through: written after the output
fields, separated by a blank (a comma with --csv), as they were. A line longer than
1048576 bytes is a bad line.

Output: one line per converted point, on standard output:
  X Y GAMMA    X northing and Y easting from the zone origin in metres with 4 decimals
               (see --decimals) and the meridian convergence in degrees with 10 decimals
               (negative east of the central meridian in the northern hemisphere, as
               xy2bl writes it), separated by one blank,
               e.g. "-54395.6720 30965.0110 -0.1982763183".
               A value that shows as nothing but zeros is written without a minus sign.
  ID X Y GAMMA with --id: the line's identifier first, so that output lines stay matched
               to input lines when some are skipped

Options:
  -z, --zone N every line holds only B L (after its ID), in zone N: 1-19, or the EPSG
               code of the zone's system, JGD2011 6669-6687 or JGD2000 2443-2461
               ("6675" and "EPSG:6675" are zone 7)
  --id         each line starts with an identifier, copied to its output line
  --csv        separate the output fields with commas instead of blanks
  --dms        read each angle as degrees, minutes and seconds (see above)
  --lonlat     read longitude before latitude ("ZONE L B"), the order of GIS software
  --decimals N decimals of X and Y, 0-15 (default 4); GAMMA gets N + 6
  -q, --quiet  do not report bad lines one by one (the exit status still says so)
  -h, --help   show this help and exit
  --version    show the version and exit

A line that is not a point (too few fields, not a number, zone outside 1-19), or
whose point cannot be converted (latitude beyond 90 degrees, or longitude 90 degrees or
more from the zone's central meridian), is reported on standard error as
"bl2xy: FILE:LINE: reason" ("<stdin>" for standard input), and skipped; the other lines
are still converted. Messages are in Japanese when the locale (LC_ALL, LC_MESSAGES or
LANG, the first one set) starts with "ja", in English otherwise.

The conversion is the transverse Mercator projection with scale factor 0.9999 on the
zone's central meridian, by Krueger's series to the sixth power of the third flattening;
it agrees with PROJ's to well under a micrometre.

Exit status: 0 when every line was converted or skipped, 1 when any line was bad or a
file could not be read, 2 when the command line was wrong.
)";

class GeodeticToPlaneLines final
    : public batch::BlockConverter<GeodeticToPlaneLines, bl2xy::ParsedLine,
                                   basConvert::ForwardStatus> {
public:
  GeodeticToPlaneLines(const batch::Options& options, texts::Language language)
      : language_(language) {
    layout_.id = options.id;
    layout_.fixedZone = options.zone;
    layout_.lonlat = options.lonlat;
    layout_.dms = options.dms;
    style_.csv = options.csv;
    style_.decimals = options.decimals;
  }

  bl2xy::ParsedLine Parse(std::string_view line) const {
    return bl2xy::ParseLine(line, layout_, language_);
  }
  static bool HasPoint(const bl2xy::ParsedLine& parsed) {
    return parsed.kind == bl2xy::LineKind::Point;
  }
  static void Input(const bl2xy::ParsedLine& parsed, double& first, double& second,
                    std::int32_t& zone) {
    first = parsed.point.B;
    second = parsed.point.L;
    zone = parsed.point.zone;
  }
  static void ConvertMany(const double* first, const double* second, const std::int32_t* zone,
                          double* a, double* b, double* c, basConvert::ForwardStatus* status,
                          std::size_t count) {
    basConvert::BL2XY_Many(first, second, zone, a, b, c, status, count);
  }

  // The line's result once its point, if any, is converted.
  batch::LineResult Finish(bl2xy::ParsedLine& parsed, basConvert::ForwardStatus status, double X,
                           double Y, double Gamma, std::string& out, std::string& reason) const {
    using batch::LineResult;
    if (parsed.kind == bl2xy::LineKind::Skip)
      return LineResult::Skipped;
    if (parsed.kind == bl2xy::LineKind::Bad) {
      reason = std::move(parsed.reason);
      return LineResult::Bad;
    }
    if (status != basConvert::ForwardStatus::Converted) {
      // The zone was checked when the line was read: only the domain is left.
      reason = texts::Format(texts::Key::OutOfDomain, language_);
      return LineResult::Bad;
    }
    if (layout_.id) {
      out += parsed.id;
      out += style_.csv ? ',' : ' ';
    }
    bl2xy::AppendResult(out, X, Y, Gamma, style_);
    batch::AppendRest(out, parsed.rest, style_.csv, parsed.restSeparator);
    return LineResult::Written;
  }

  texts::Language language_;
  bl2xy::LineLayout layout_;
  bl2xy::OutputStyle style_;
};

} // namespace

int main(int argc, char** argv) {
  const batch::Program program{"bl2xy", kUsage, kHelp, 4};
  return batch::RunBatch(program, argc, argv,
                         [](const batch::Options& options, texts::Language language) {
                           return std::make_unique<GeodeticToPlaneLines>(options, language);
                         });
}
