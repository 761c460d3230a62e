#pragma once
// The record contents of the main file as plain data.

#include <cstdint>
#include <vector>

/// A point record (shape type 1): 20 bytes, 10 words.
class clsMainRecordPoint {
 public:
  std::int32_t ShapeType = 0;
  double X = 0;  ///< horizontal coordinate
  double Y = 0;  ///< vertical coordinate
};

/// One vertex of a line or polygon.
class clsPoint {
 public:
  double X = 0;
  double Y = 0;
};

/// A line (3) or polygon (5) record. In a polygon built by AddPolygon/EditPolygon, Points holds
/// one vertex fewer than PointsCount: the closing copy of the first vertex is made on writing.
class clsMainRecordLine {
 public:
  std::int32_t ShapeType = 0;
  double Xmin = 0, Xmax = 0, Ymin = 0, Ymax = 0;  ///< the record's bounding box
  std::int32_t PartsCount = 0;                    ///< number of parts written
  std::int32_t PointsCount = 0;                   ///< number of vertices written
  std::vector<std::int32_t> Parts;                ///< 0-based first vertex of each part
  std::vector<clsPoint> Points;                   ///< vertices in order
};
