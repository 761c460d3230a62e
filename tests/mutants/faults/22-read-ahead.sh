# register-points reads its book ahead on a second thread while the layer is written.

# The reading thread goes on past the points counted: it would read the book on while the
# writing thread, done with the points, has taken the book's reader back.
fault 22q "the points read ahead are taken from the book past the count" \
  "PointsAhead_test"
mutant_22q() {
  subst driver/PointsAhead.cpp \
    '  while (batch.size() < kBatchPoints && left_ > 0) {' \
    '  while (batch.size() < kBatchPoints) {'
}

# A point's X and Y texts given the wrong way round once read ahead.
fault 22r "points read ahead give their X text as Y and Y as X" \
  "PointsAhead_test register_points_test"
mutant_22r() {
  subst driver/PointsAhead.cpp \
    '  point = {held->name, held->xText, held->yText, held->latitude, held->longitude, other_};' \
    '  point = {held->name, held->yText, held->xText, held->latitude, held->longitude, other_};'
}

# Batches made ahead given newest first, not in the order they were made.
fault 22s "items read ahead are given a batch out of order" \
  "PointsAhead_test"
mutant_22s() {
  subst driver/ReadAhead.h \
    $'      current_ = std::move(ready_.front());\n      ready_.pop_front();' \
    $'      current_ = std::move(ready_.back());\n      ready_.pop_back();'
}

# The reason of a bad line is left behind when the line is read ahead of its check.
fault 22t "a bad line read ahead loses its reason" \
  "register_points_test"
mutant_22t() {
  subst driver/RegisterPoints.cpp \
    '      read.error = error;' \
    '      read.error.clear();'
}
