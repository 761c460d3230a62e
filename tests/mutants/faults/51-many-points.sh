# The conversions of several points at once (SD0_TKXY2BL_Many, BL2XY_Many): every point gets
# the one-point conversion's bits.

# A point outside the range the lanes take kept by the lanes instead of sent to the one-point
# conversion, which hands it to the step-by-step evaluation.
fault 51a "inverse batch: a point outside the fast range kept in its lane" \
  "ManyPoints_test"
mutant_51a() {
  subst convert/FastPlaneToGeodetic.cpp \
    '      taken[i] = detail::InRange(X[first + i], Y[first + i]);' \
    '      taken[i] = true;'
}

# A lane that has settled goes on taking Halley steps while the others have not: its last
# step and the sine and cosine it started from move on.
fault 51b "inverse batch: a settled lane keeps iterating" \
  "ManyPoints_test"
mutant_51b() {
  subst convert/FastPlaneToGeodetic.cpp \
    '    step = Select(active, passStep, step);' \
    '    step = passStep;'
  subst convert/FastPlaneToGeodetic.cpp \
    '    s = Select(active, passSine, s);' \
    '    s = passSine;'
  subst convert/FastPlaneToGeodetic.cpp \
    '    c = Select(active, passCosine, c);' \
    '    c = passCosine;'
}

# A point the forward conversion refuses (out of the domain, not a number) written from its
# lane, projected at (0, 0), instead of given the one-point status.
fault 51c "forward batch: a refused point written from its lane" \
  "ManyPoints_test"
mutant_51c() {
  subst convert/GeodeticToPlane.cpp \
    '      if (taken[i] && lanes::Lane(good, i)) {' \
    '      if (lanes::Lane(good, i)) {'
}

# A lane that needs the one-point functions' special handling (here a convergence past a right
# angle, which the lanes' right-half arc tangent cannot give) trusted all the same.
fault 51d "forward batch: a lane marked special written from the lanes" \
  "ManyPoints_test"
mutant_51d() {
  subst convert/GeodeticToPlane.cpp \
    '        lanes::Not(special) & lanes::Finite(outX) & lanes::Finite(outY) & lanes::Finite(outGamma);' \
    '        lanes::Finite(outX) & lanes::Finite(outY) & lanes::Finite(outGamma);'
}
