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
    "xy2bl [-z N] [--id] [--csv] [--dms] [--lonlat] [--decimals N] [-q] [FILE...]";

class PlaneToGeodeticLines final
    : public batch::BlockConverter<PlaneToGeodeticLines, xy2bl::ParsedLine,
                                   basConvert::ConversionStatus> {
public:
  // The options are copied once, and the members stay unchanged afterwards.
  PlaneToGeodeticLines(const batch::Options& options, texts::Language language)
      : language_(language) {
    layout_.id = options.id;
    // With a zone set, ParseLine takes the first field after any ID as X; without one, it takes
    // that field as the zone.
    layout_.fixedZone = options.zone;
    style_.csv = options.csv;
    style_.dms = options.dms;
    // The angle order belongs to the style, not the layout, because here the angles are output:
    // the input is read as X then Y whatever this option says.
    style_.lonlat = options.lonlat;
    style_.decimals = options.decimals;
  }

  // The identifier and the extra columns in the result are views, not copies, so the line must not
  // be overwritten or freed before Finish is done with it.
  xy2bl::ParsedLine Parse(std::string_view line) const {
    return xy2bl::ParseLine(line, layout_, language_);
  }
  // Keeps skipped and bad lines away from Input, where their unset or partly set coordinates would
  // be taken for a real point.
  static bool HasPoint(const xy2bl::ParsedLine& parsed) {
    return parsed.kind == xy2bl::LineKind::Point;
  }
  // X is the northing and comes first, Y the easting second. Both are plain doubles, so the
  // compiler would not notice if they were exchanged.
  static void Input(const xy2bl::ParsedLine& parsed, double& first, double& second,
                    std::int32_t& zone) {
    first = parsed.point.x;
    second = parsed.point.y;
    zone = parsed.point.zone;
  }
  // All arrays run in step and hold count elements. The results a, b and c are latitude, longitude
  // and convergence, matching B, L and Gamma in Finish.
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
  const batch::Program program{"xy2bl", kUsage, texts::Key::Xy2blHelp, 10};
  return batch::RunBatch(program, argc, argv,
                         [](const batch::Options& options, texts::Language language) {
                           return std::make_unique<PlaneToGeodeticLines>(options, language);
                         });
}
