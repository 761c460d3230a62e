#pragma once
// The number types the conversions are written over: `double` for one point, and `Lanes`, four
// doubles side by side, for four points at once. Every operation on Lanes is the same correctly
// rounded IEEE operation on each lane, so a lane gets the very bits the one-point evaluation
// gives. A branch of the one-point evaluation becomes Select on a mask (`bool` for one point).
//
// Lanes is two pairs of the compilers' 16-byte vectors (one SSE2 register each on x86-64, one
// NEON register on AArch64) rather than one 32-byte vector: GCC lowers a 32-byte comparison
// without AVX to one scalar compare and branch per lane. Two pairs also give the processor two
// independent chains to overlap, which is where the speed comes from: the conversions are
// chains of dependent operations, bound by latency.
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

inline constexpr int kWidth = 4;

using Pair = double __attribute__((vector_size(16)));
using PairMask = decltype(Pair{} < Pair{}); // all ones where true, per lane

/// Four yes-or-no answers, one a lane.
struct Mask {
  PairMask lo, hi;
};
inline Mask operator&(Mask a, Mask b) noexcept {
  return {a.lo & b.lo, a.hi & b.hi};
}
inline Mask operator|(Mask a, Mask b) noexcept {
  return {a.lo | b.lo, a.hi | b.hi};
}
inline Mask& operator|=(Mask& a, Mask b) noexcept {
  return a = a | b;
}
inline Mask& operator&=(Mask& a, Mask b) noexcept {
  return a = a & b;
}
inline Mask Not(Mask m) noexcept {
  return {~m.lo, ~m.hi};
}
inline bool Any(Mask m) noexcept {
  const PairMask both = m.lo | m.hi;
  return (both[0] | both[1]) != 0;
}
/// Lane `i` (0-3) of `m`.
inline bool Lane(Mask m, int i) noexcept {
  return (i < 2 ? m.lo[i] : m.hi[i - 2]) != 0;
}

/// Four doubles.
struct Lanes {
  Pair lo, hi;
  Lanes() noexcept : lo{0, 0}, hi{0, 0} {}
  Lanes(double v) noexcept : lo{v, v}, hi{v, v} {} // NOLINT: a constant in every lane
  Lanes(Pair l, Pair h) noexcept : lo(l), hi(h) {}
  Lanes(double a, double b, double c, double d) noexcept : lo{a, b}, hi{c, d} {}
  /// Lanes from p[0] .. p[3].
  static Lanes Load(const double* p) noexcept {
    Lanes v;
    std::memcpy(&v.lo, p, sizeof v.lo);
    std::memcpy(&v.hi, p + 2, sizeof v.hi);
    return v;
  }
  double operator[](int i) const noexcept { return i < 2 ? lo[i] : hi[i - 2]; }
};

inline Lanes operator+(Lanes a, Lanes b) noexcept {
  return {a.lo + b.lo, a.hi + b.hi};
}
inline Lanes operator-(Lanes a, Lanes b) noexcept {
  return {a.lo - b.lo, a.hi - b.hi};
}
inline Lanes operator*(Lanes a, Lanes b) noexcept {
  return {a.lo * b.lo, a.hi * b.hi};
}
inline Lanes operator/(Lanes a, Lanes b) noexcept {
  return {a.lo / b.lo, a.hi / b.hi};
}
inline Lanes operator-(Lanes a) noexcept {
  return {-a.lo, -a.hi};
}
inline Lanes& operator+=(Lanes& a, Lanes b) noexcept {
  return a = a + b;
}
inline Lanes& operator-=(Lanes& a, Lanes b) noexcept {
  return a = a - b;
}
inline Lanes& operator*=(Lanes& a, Lanes b) noexcept {
  return a = a * b;
}

// Comparisons: < <= > >= raise the invalid flag for a NaN lane, == and != do not, as for one
// point.
inline Mask operator<(Lanes a, Lanes b) noexcept {
  return {a.lo < b.lo, a.hi < b.hi};
}
inline Mask operator<=(Lanes a, Lanes b) noexcept {
  return {a.lo <= b.lo, a.hi <= b.hi};
}
inline Mask operator>(Lanes a, Lanes b) noexcept {
  return {a.lo > b.lo, a.hi > b.hi};
}
inline Mask operator>=(Lanes a, Lanes b) noexcept {
  return {a.lo >= b.lo, a.hi >= b.hi};
}
inline Mask operator==(Lanes a, Lanes b) noexcept {
  return {a.lo == b.lo, a.hi == b.hi};
}
inline Mask operator!=(Lanes a, Lanes b) noexcept {
  return {a.lo != b.lo, a.hi != b.hi};
}

namespace detail {
inline PairMask Bits(Pair v) noexcept {
  return reinterpret_cast<PairMask>(v);
}
inline Pair FromBits(PairMask v) noexcept {
  return reinterpret_cast<Pair>(v);
}
inline Pair Select(PairMask m, Pair a, Pair b) noexcept {
  return FromBits((m & Bits(a)) | (~m & Bits(b)));
}
inline Pair Sqrt(Pair v) noexcept {
#if defined(__SSE2__)
  return _mm_sqrt_pd(v);
#else
  return Pair{std::sqrt(v[0]), std::sqrt(v[1])};
#endif
}
} // namespace detail

/// Per lane: `a` where `m` holds, else `b`.
inline Lanes Select(Mask m, Lanes a, Lanes b) noexcept {
  return {detail::Select(m.lo, a.lo, b.lo), detail::Select(m.hi, a.hi, b.hi)};
}
inline Lanes Sqrt(Lanes v) noexcept {
  return {detail::Sqrt(v.lo), detail::Sqrt(v.hi)};
}
inline Lanes Abs(Lanes v) noexcept {
  const PairMask noSign = {std::numeric_limits<std::int64_t>::max(),
                           std::numeric_limits<std::int64_t>::max()};
  return {detail::FromBits(detail::Bits(v.lo) & noSign),
          detail::FromBits(detail::Bits(v.hi) & noSign)};
}
inline Lanes CopySign(Lanes magnitude, Lanes sign) noexcept {
  const PairMask signBit = {std::numeric_limits<std::int64_t>::min(),
                            std::numeric_limits<std::int64_t>::min()};
  const auto one = [&](Pair m, Pair s) {
    return detail::FromBits((detail::Bits(m) & ~signBit) | (detail::Bits(s) & signBit));
  };
  return {one(magnitude.lo, sign.lo), one(magnitude.hi, sign.hi)};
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
