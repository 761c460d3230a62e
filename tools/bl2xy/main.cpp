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
    "bl2xy [-z N] [--id] [--csv] [--dms] [--lonlat] [--decimals N] [-q] [FILE...]";

// Supplies the steps of a block conversion. The class passes itself to its base as a template
// argument, so the base can call these members without virtual functions. Parse reads a line,
// Input lays its point out for ConvertMany, and Finish turns the converted values into output text
// or a reason.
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
  // A Bad line can hold a half-filled point, such as a valid zone with an unreadable latitude, so
  // the kind decides and not the values.
  static bool HasPoint(const bl2xy::ParsedLine& parsed) {
    return parsed.kind == bl2xy::LineKind::Point;
  }
  // Latitude goes first even with --lonlat, because ParseLine has already put each column into its
  // own member.
  static void Input(const bl2xy::ParsedLine& parsed, double& first, double& second,
                    std::int32_t& zone) {
    first = parsed.point.B;
    second = parsed.point.L;
    zone = parsed.point.zone;
  }
  // The arrays run in parallel: index i stands for the same point in all seven, and each must have
  // room for `count` elements.
  static void ConvertMany(const double* first, const double* second, const std::int32_t* zone,
                          double* a, double* b, double* c, basConvert::ForwardStatus* status,
                          std::size_t count) {
    basConvert::BL2XY_Many(first, second, zone, a, b, c, status, count);
  }

  // The line's result once its point, if any, is converted.
  batch::LineResult Finish(bl2xy::ParsedLine& parsed, basConvert::ForwardStatus status, double X,
                           double Y, double Gamma, std::string& out, std::string& reason) const {
    using batch::LineResult;
    // The kind is tested before the status, since a line without a point has no conversion result
    // of its own to look at.
    if (parsed.kind == bl2xy::LineKind::Skip)
      return LineResult::Skipped;
    if (parsed.kind == bl2xy::LineKind::Bad) {
      // The reason is moved out, so a parsed line can be finished only once.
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
    // The separator the line was read with goes along, because the output may use another one: a
    // comma with --csv, otherwise a blank.
    batch::AppendRest(out, parsed.rest, style_.csv, parsed.restSeparator);
    return LineResult::Written;
  }

  // These three are set in the constructor and only read afterwards; Parse and Finish are const.
  texts::Language language_;
  bl2xy::LineLayout layout_;
  bl2xy::OutputStyle style_;
};

} // namespace

int main(int argc, char** argv) {
  const batch::Program program{"bl2xy", kUsage, texts::Key::Bl2xyHelp, 4};
  // A factory is handed over instead of one converter, because converters keep state between lines
  // and converting threads must not share one. Each call makes a new object with its own copy of
  // the layout and style.
  return batch::RunBatch(program, argc, argv,
                         [](const batch::Options& options, texts::Language language) {
                           return std::make_unique<GeodeticToPlaneLines>(options, language);
                         });
}
