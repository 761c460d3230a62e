#pragma once
// Registering surveyed points in a user's point layer, one or many in one edit: what
// register-point and register-points share once their input is read.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "driver/FailureMark.h"
#include "driver/TemplateLayer.h"
#include "driver/Workspace.h"
#include "shapefile/AttributeString.h"

namespace registration {

/// One point to register: its name and plane coordinates as typed, and where it lies. The views
/// point into text the caller keeps.
struct SurveyedPoint {
  std::string_view name;  ///< the point name (attribute TENNAME)
  std::string_view xText; ///< plane X as typed, metres north (attribute Y)
  std::string_view yText; ///< plane Y as typed, metres east (attribute X)
  double latitude = 0;    ///< degrees north on GRS-80
  double longitude = 0;   ///< degrees east on GRS-80
  /// Values of other fields of the layer (a height, a code), each with its field.
  std::span<const shapefile::AttributePair> other = {};
};

/// The values of `point` registered by `user`, each with the field it goes to: the name to
/// TENNAME, the typed plane Y (east) to X and the typed plane X (north) to Y, as on a map, and
/// the user to USER. Views into `point`'s texts and `user`.
std::array<shapefile::AttributePair, 4> PointAttributes(const SurveyedPoint& point,
                                                        std::string_view user);

/// Whether every value of `point` registered by `user` (name, typed coordinates, user, others) fits
/// its field of `base` as the table stores it. False, with `why` naming the field and its
/// width, at the first that does not. The one check register-point and register-points share.
bool ValuesFit(const TemplateLayer& base, const SurveyedPoint& point, const std::string& user,
               std::string& why);

/// How a registration ended.
enum class Outcome {
  Registered,    ///< the layer holds the new points, flushed to the disk
  NotRegistered, ///< nothing of the user's layer changed
  DoesNotFit,    ///< a value does not fit its field (the check said which); nothing changed
};

/// Checks the run's values against the fields of `base`: true when all of them fit, false
/// (having said which do not) otherwise.
using FitCheck = std::function<bool(const TemplateLayer& base)>;

/// One registration for one user: finds the layer the new one starts from, then adds the
/// points to it and puts the result in place of the user's layer, all or nothing.
class Registrar {
public:
  /// `append`: start from the user's own layer when it has one, instead of the template.
  Registrar(Workspace& workspace, std::string user, bool append);

  /// Finds and checks the layer the new one starts from, and the run's values against it with
  /// `fits`: the template, or with `append` the user's layer when it has one. With `append` the
  /// choice is made under the lock of the user's folder, from what is there then; the
  /// template and the values are checked before a folder is made for a new user. A layer with
  /// some of its .shp, .shx and .dbf missing, or one that does not load, is refused, never
  /// replaced. A missing file of the template is shown as a warning; other faults are
  /// described in `why`.
  Outcome Prepare(const FitCheck& fits, std::string& why);
  /// The layer the new one starts from (after a successful Prepare).
  const TemplateLayer& Base() const noexcept { return base_; }

  /// Adds `points`, in order, in one edit of a copy of the base layer and puts it in place of
  /// the user's layer. The points' values must fit the base layer's fields (Base().Fits). A
  /// read-only layer file is shown as a warning; other faults are described in `why`.
  Outcome Register(std::span<const SurveyedPoint> points, std::string& why);
  /// As above for `count` points that `next` hands over one by one (false: none left). Each is
  /// taken once and written as it comes, never held: a caller with millions of points makes
  /// each only when it is added, and memory does not grow with their number.
  Outcome Register(std::int64_t count, const std::function<bool(SurveyedPoint&)>& next,
                   std::string& why);

private:
  Outcome PrepareBase(const FitCheck& fits, std::string& why);
  Outcome RegisterPoints(std::int64_t count, const std::function<bool(SurveyedPoint&)>& next,
                         std::string& why);
  Outcome UseBase(const std::string& base, bool isTemplate, const FitCheck& fits, std::string& why);
  void ShowWarning(const std::string& text);

  Workspace& workspace_;
  std::string user_;
  bool append_;
  bool userOpen_ = false;
  std::string baseFiles_;
  TemplateLayer base_;
  FailureMark failures_; ///< of the run, to name a full disk
};

} // namespace registration
