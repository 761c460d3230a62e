# The coordinate conversion.

# MeridianArcCoefficients (convert/basConvert.cpp) is shared by the step-by-step conversion
# (convert/PlaneToGeodetic.cpp) and the fast one the programs use
# (convert/FastPlaneToGeodetic.cpp): the one change reaches both.
fault 7 "inverse conversion: meridian arc coefficient 45/64 made 0.703126" \
  "basConvert_test FastPlaneToGeodetic_test GeodeticToPlane_test xy2bl_test ctest:^xy2bl_matches_cs2cs\$"
mutant_7() {
  subst convert/basConvert.cpp \
    '  k.A = 45.0 / 64.0 * e4 + k.A;' \
    '  k.A = 0.703126 * e4 + k.A;'
}
