# What a registration stores.

fault 4 "attributes X=typed X, Y=typed Y (crossed the wrong way)" \
  "register_point_test register_points_test concurrency_test"
mutant_4() {
  subst driver/Registrar.cpp \
    '{"X", point.yText}, {"Y", point.xText}' \
    '{"X", point.xText}, {"Y", point.yText}'
}

# The edit's working copies of a run that failed before its layer went in are not left in Temp.
fault 40w "the tidying leaves the working copies of a failed run in Temp" \
  "registration_safety_test:RegistrationSafety.AFailedChangeLeavesTheUsersFolderAsItWas"
mutant_40w() {
  subst driver/LayerSwap.cpp \
    '      const bool leftover = (work && IsWorkingCopy(name)) ||' \
    '      const bool leftover = (false && work && IsWorkingCopy(name)) ||'
}
