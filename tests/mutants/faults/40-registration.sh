# What a registration stores.

fault 4 "attributes X=typed X, Y=typed Y (crossed the wrong way)" \
  "register_point_test register_points_test concurrency_test"
mutant_4() {
  subst driver/Registrar.cpp \
    '{"X", point.yText}, {"Y", point.xText}' \
    '{"X", point.xText}, {"Y", point.yText}'
}
