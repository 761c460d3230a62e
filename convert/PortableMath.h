#pragma once
// Elementary functions computed here from IEEE additions, multiplications, divisions and square
// roots only, so that a conversion gives the same bits with every C library: glibc's sine (which
// even picks an FMA variant by processor) and mingw-w64's differ in the last bit now and then,
// and that bit reaches the tenth decimal of a printed coordinate. Each agrees with the exact
// value to within a few units in the last place.

namespace basConvert::portable {

/// sin(x) for x in radians. For |x| above 2^19 (far beyond any angle of a conversion) the C
/// library's value.
double Sin(double x) noexcept;
/// cos(x), as Sin.
double Cos(double x) noexcept;
/// sin(x) and cos(x) at once, the same values as Sin and Cos give, for half the reduction.
void SinCos(double x, double& sine, double& cosine) noexcept;
/// atan(x) in radians, in [-pi/2, pi/2].
double Atan(double x) noexcept;
/// atan2(y, x) in radians, in [-pi, pi]; 0 for (0, 0).
double Atan2(double y, double x) noexcept;
/// log(1 + x) for x >= 0; the C library's value for x < 0.
double Log1p(double x) noexcept;

} // namespace basConvert::portable
