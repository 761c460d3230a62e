#pragma once
// The number types the conversions are written over: `double` for one point, and `Lanes`, eight
// doubles side by side, for eight points at once. Every operation on Lanes is the same correctly
// rounded IEEE operation on each lane, so a lane gets the very bits the one-point evaluation
// gives. A branch of the one-point evaluation becomes Select on a mask (`bool` for one point).
//
// Lanes is four pairs of the compilers' 16-byte vectors (one SSE2 register each on x86-64, one
// NEON register on AArch64), not wider vectors: GCC lowers a 32-byte comparison without AVX to
// one scalar compare and branch per lane. The four pairs are four independent chains for the
// processor to overlap, which is where the speed comes from: the conversions are chains of
// dependent operations, bound by latency. (Measured with bench_convert: two pairs gave 0.75 of
// the speed of four. The pairs are named members, not an array, which GCC keeps in memory.)
//
// Internal to the conversions (never passed across a library boundary).

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__GNUC__) // GCC and Clang, mingw-w64 included
#define BASCONVERT_HAVE_LANES 1
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#endif

namespace basConvert::lanes {

/// The mask type of number type `T`: bool for double, Mask for Lanes.
template <class T> using MaskOf = decltype(std::declval<T>() < std::declval<T>());

/// `v` in every lane.
template <class T> MaskOf<T> Everywhere(bool v) noexcept {
  return T(0) == T(v ? 0 : 1);
}

// One point: the plain operations.
inline double Select(bool m, double a, double b) noexcept {
  return m ? a : b;
}
inline bool Any(bool m) noexcept {
  return m;
}
inline bool Not(bool m) noexcept {
  return !m;
}
inline double Abs(double v) noexcept {
  return std::fabs(v);
}
inline double Sqrt(double v) noexcept {
  return std::sqrt(v);
}
inline double CopySign(double magnitude, double sign) noexcept {
  return std::copysign(magnitude, sign);
}
/// Whether `v` is neither infinite nor NaN.
inline bool Finite(double v) noexcept {
  return std::isfinite(v);
}
/// floor(v) for |v| below 2^31, without a call to floor (the baseline x86-64 instruction set
/// has no instruction for it): the integer part, one less for a negative fraction.
inline double Floor(double v) noexcept {
  double k = static_cast<double>(static_cast<long long>(v));
  if (k > v)
    k -= 1;
  return k;
}

#if defined(BASCONVERT_HAVE_LANES)

using Pair = double __attribute__((vector_size(16)));
using PairMask = decltype(Pair{} < Pair{}); // all ones where true, per lane

inline constexpr int kWidth = 8;

/// Eight yes-or-no answers, one a lane.
struct Mask {
  PairMask p0, p1, p2, p3;
  /// Pair `i` (0-3).
  PairMask operator()(int i) const noexcept { return i == 0 ? p0 : i == 1 ? p1 : i == 2 ? p2 : p3; }
};

/// Eight doubles.
struct Lanes {
  Pair p0, p1, p2, p3;
  Lanes() noexcept : Lanes(0.0) {}
  Lanes(double v) noexcept : p0{v, v}, p1{v, v}, p2{v, v}, p3{v, v} {} // NOLINT: every lane
  Lanes(Pair a, Pair b, Pair c, Pair d) noexcept : p0(a), p1(b), p2(c), p3(d) {}
  /// Lanes from values[0] .. values[7].
  static Lanes Load(const double* values) noexcept {
    Lanes v;
    std::memcpy(&v.p0, values, sizeof(Pair));
    std::memcpy(&v.p1, values + 2, sizeof(Pair));
    std::memcpy(&v.p2, values + 4, sizeof(Pair));
    std::memcpy(&v.p3, values + 6, sizeof(Pair));
    return v;
  }
  /// Pair `i` (0-3).
  Pair operator()(int i) const noexcept { return i == 0 ? p0 : i == 1 ? p1 : i == 2 ? p2 : p3; }
  double operator[](int i) const noexcept { return (*this)(i / 2)[i % 2]; }
};

namespace detail {
// `op` on each pair of `a` (and `b`).
template <typename Op> Lanes EachPair(Lanes a, Op op) noexcept {
  return {op(a.p0), op(a.p1), op(a.p2), op(a.p3)};
}
template <typename Op> Lanes EachPair(Lanes a, Lanes b, Op op) noexcept {
  return {op(a.p0, b.p0), op(a.p1, b.p1), op(a.p2, b.p2), op(a.p3, b.p3)};
}
template <typename Op> Mask EachMask(Lanes a, Lanes b, Op op) noexcept {
  return {op(a.p0, b.p0), op(a.p1, b.p1), op(a.p2, b.p2), op(a.p3, b.p3)};
}
template <typename Op> Mask EachMask(Mask a, Mask b, Op op) noexcept {
  return {op(a.p0, b.p0), op(a.p1, b.p1), op(a.p2, b.p2), op(a.p3, b.p3)};
}
inline PairMask Bits(Pair v) noexcept {
  return reinterpret_cast<PairMask>(v);
}
inline Pair FromBits(PairMask v) noexcept {
  return reinterpret_cast<Pair>(v);
}
inline Pair Select(PairMask m, Pair a, Pair b) noexcept {
  return FromBits((m & Bits(a)) | (~m & Bits(b)));
}
} // namespace detail

inline Mask operator&(Mask a, Mask b) noexcept {
  return detail::EachMask(a, b, [](PairMask x, PairMask y) { return x & y; });
}
inline Mask operator|(Mask a, Mask b) noexcept {
  return detail::EachMask(a, b, [](PairMask x, PairMask y) { return x | y; });
}
inline Mask& operator|=(Mask& a, Mask b) noexcept {
  return a = a | b;
}
inline Mask& operator&=(Mask& a, Mask b) noexcept {
  return a = a & b;
}
inline Mask Not(Mask m) noexcept {
  return {~m.p0, ~m.p1, ~m.p2, ~m.p3};
}
inline bool Any(Mask m) noexcept {
  const PairMask all = (m.p0 | m.p1) | (m.p2 | m.p3);
  return (all[0] | all[1]) != 0;
}
/// Lane `i` (0-7) of `m`.
inline bool Lane(Mask m, int i) noexcept {
  return m(i / 2)[i % 2] != 0;
}

inline Lanes operator+(Lanes a, Lanes b) noexcept {
  return detail::EachPair(a, b, [](Pair x, Pair y) { return x + y; });
}
inline Lanes operator-(Lanes a, Lanes b) noexcept {
  return detail::EachPair(a, b, [](Pair x, Pair y) { return x - y; });
}
inline Lanes operator*(Lanes a, Lanes b) noexcept {
  return detail::EachPair(a, b, [](Pair x, Pair y) { return x * y; });
}
inline Lanes operator/(Lanes a, Lanes b) noexcept {
  return detail::EachPair(a, b, [](Pair x, Pair y) { return x / y; });
}
inline Lanes operator-(Lanes a) noexcept {
  return detail::EachPair(a, [](Pair x) { return -x; });
}

// Comparisons: < <= > >= raise the invalid flag for a NaN lane, == and != do not, as for one
// point.
inline Mask operator<(Lanes a, Lanes b) noexcept {
  return detail::EachMask(a, b, [](Pair x, Pair y) { return x < y; });
}
inline Mask operator<=(Lanes a, Lanes b) noexcept {
  return detail::EachMask(a, b, [](Pair x, Pair y) { return x <= y; });
}
inline Mask operator>(Lanes a, Lanes b) noexcept {
  return detail::EachMask(a, b, [](Pair x, Pair y) { return x > y; });
}
inline Mask operator>=(Lanes a, Lanes b) noexcept {
  return detail::EachMask(a, b, [](Pair x, Pair y) { return x >= y; });
}
inline Mask operator==(Lanes a, Lanes b) noexcept {
  return detail::EachMask(a, b, [](Pair x, Pair y) { return x == y; });
}
inline Mask operator!=(Lanes a, Lanes b) noexcept {
  return detail::EachMask(a, b, [](Pair x, Pair y) { return x != y; });
}

/// Per lane: `a` where `m` holds, else `b`.
inline Lanes Select(Mask m, Lanes a, Lanes b) noexcept {
  return {detail::Select(m.p0, a.p0, b.p0), detail::Select(m.p1, a.p1, b.p1),
          detail::Select(m.p2, a.p2, b.p2), detail::Select(m.p3, a.p3, b.p3)};
}
inline Lanes Sqrt(Lanes v) noexcept {
  return detail::EachPair(v, [](Pair x) {
#if defined(__SSE2__)
    return Pair(_mm_sqrt_pd(x));
#else
    return Pair{std::sqrt(x[0]), std::sqrt(x[1])};
#endif
  });
}
inline Lanes Abs(Lanes v) noexcept {
  return detail::EachPair(v, [](Pair x) {
    const PairMask noSign = {std::numeric_limits<std::int64_t>::max(),
                             std::numeric_limits<std::int64_t>::max()};
    return detail::FromBits(detail::Bits(x) & noSign);
  });
}
inline Lanes CopySign(Lanes magnitude, Lanes sign) noexcept {
  return detail::EachPair(magnitude, sign, [](Pair m, Pair s) {
    const PairMask signBit = {std::numeric_limits<std::int64_t>::min(),
                              std::numeric_limits<std::int64_t>::min()};
    return detail::FromBits((detail::Bits(m) & ~signBit) | (detail::Bits(s) & signBit));
  });
}
/// Whether each lane is neither infinite nor NaN, without raising a flag for a NaN.
inline Mask Finite(Lanes v) noexcept {
  return (v == v) & (Abs(v) != std::numeric_limits<double>::infinity());
}
/// floor(v) for |v| below 2^51: adding and taking away 1.5 * 2^52 rounds to the nearest whole
/// number (exactly), one less where that went up.
inline Lanes Floor(Lanes v) noexcept {
  constexpr double kRound = 0x1.8p52;
  const Lanes k = (v + kRound) - kRound;
  return k - Select(k > v, Lanes(1.0), Lanes(0.0));
}

#endif // BASCONVERT_HAVE_LANES

} // namespace basConvert::lanes
