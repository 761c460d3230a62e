# register-points reads its book ahead on a second thread while the layer is written.

# The reading thread goes on past the points counted: it would read the book on while the
# writing thread, done with the points, has taken the book's reader back.
fault 22q "the points read ahead are taken from the book past the count" \
  "PointsAhead_test"
mutant_22q() {
  subst driver/PointsAhead.cpp \
    '  while (batch.points.size() < kBatchPoints && left_ > 0) {' \
    '  while (batch.points.size() < kBatchPoints) {'
}

# Each point's texts read from where the batch's texts start, not from where its own do.
fault 22r "points read ahead take their texts from the wrong place" \
  "PointsAhead_test register_points_test"
mutant_22r() {
  subst driver/PointsAhead.cpp \
    '  textAt_ += entry.nameBytes + entry.xBytes + entry.yBytes;' \
    '  textAt_ += entry.nameBytes + entry.xBytes;'
}
