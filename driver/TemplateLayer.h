#pragma once
// The template layer as a registration needs it: checked before the user's layer is touched,
// so that a template that cannot take the new point refuses the run instead of damaging the
// user's layer.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "shapefile/PointLayerAppend.h"
#include "shapefile/TableEncoding.h"
#include "shapefile/clsDbfFile.h"

namespace registration {

/// One value a registration writes: the field it goes to and its text.
struct FieldValue {
  std::string field; ///< field name, e.g. "TENNAME"
  std::string text;  ///< the value as the attribute string carries it (UTF-8)
};

class TemplateLayer {
public:
  /// A layer read through `fs`, which must outlive it; nothing is loaded yet.
  explicit TemplateLayer(platform::FileSystem& fs) noexcept : fs_(&fs) {}

  /// The full path of the first of the layer's .shp, .shx and .dbf at `base` that does not
  /// exist (as `fs` sees it), or empty when all three are there.
  static std::string FirstMissingFile(platform::FileSystem& fs, const std::string& base);

  /// Checks the layer at `base` (path without extension) as far as a registration relies on
  /// it, without reading its records: its .shp, .shx and .dbf are plain files whose sizes and
  /// headers agree on the number of features, a point layer whose .shx entries lie one after
  /// the other up to the end of the .shp (shapefile::CheckPointLayer), and its table has a
  /// first field for the record ID, whose last value is read, and the fields TENNAME, X, Y and
  /// USER. Memory and time do not grow with the layer but for the .shx entries' one pass.
  /// False, with `why` naming the file and what is wrong, otherwise.
  /// `isTemplate` says whether messages name it the template or the layer.
  bool Load(const std::string& base, bool isTemplate, std::string& why);

  /// Whether `count` more records can be numbered: every new ID fits the ID field. False,
  /// with `why` set, when they cannot (the table is full, or its last record has no ID).
  bool IdsFit(std::int64_t count, std::string& why) const;

  /// Whether the layer can take `count` more points within the size limits of the format as
  /// other programs read it (shapefile::PointsPassLimit). False, with `why` giving the limit,
  /// when it cannot.
  bool WithinFormatLimits(std::int64_t count, std::string& why) const;

  /// Whether `value` fits its field as the table would store it: text in the table's encoding
  /// within the field's width in bytes, a number within it once formatted with the field's
  /// decimals. False, with `why` giving the field and its width, otherwise. Text is measured in
  /// the encoding the table declares (code page 932 unless its .cpg says UTF-8).
  bool Fits(const FieldValue& value, std::string& why) const;

  /// The encoding the layer's table is written in (after a successful Load).
  shapefile::TableEncoding Encoding() const noexcept { return encoding_; }

  /// The .shp and .shx as Load opened and checked them, for an append to use as they are.
  const shapefile::CheckedPointLayer& Checked() const noexcept { return checked_; }
  /// Closes them: a layer file kept open could stand in the way of replacing it (on Windows).
  void LetGoOfFiles() noexcept { checked_ = {}; }

  /// A field of the table other than those a registration fills itself (the record ID, TENNAME,
  /// X, Y, USER): where a column of a field book named `name` (letter case ignored) is kept.
  struct Field {
    std::string name; ///< as the table spells it
    bool numeric = false;
  };
  std::optional<Field> OtherField(const std::string& name) const;

private:
  bool SizesAgree(const std::string& base,
                  const std::function<std::string(const std::string&)>& file,
                  std::string& why) const;

  platform::FileSystem* fs_;
  std::string dbfPath_;
  std::string role_;
  std::vector<clsDbfField> fields_;
  std::string lastId_;
  std::int32_t records_ = 0;
  std::int64_t mainWords_ = 0; ///< the FileLength of the .shp, in 16-bit words
  shapefile::TableEncoding encoding_ = shapefile::TableEncoding::Cp932;
  shapefile::CheckedPointLayer checked_;
};

} // namespace registration
