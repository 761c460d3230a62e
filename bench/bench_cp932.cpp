// Code page 932 conversion at the rate a large attribute table needs it: a table of 10^6 records
// is converted field by field, so each benchmark iteration converts 10^6 distinct short fields
// (point names and addresses, padded to their field width as the .dbf holds them) and the
// reported time is the time for all of them.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/CodePage932.h"

namespace {

constexpr std::size_t kFields = 1'000'000;
constexpr std::size_t kFieldWidth = 24;

// Distinct values: a few Japanese stems, each with a running number.
const std::vector<std::string>& Utf8Fields() {
  static const std::vector<std::string> fields = [] {
    const char* const stems[] = {"東京都千代田区", "基準点",       "ﾃｽﾄ点",    "P山田",
                                 "多角点①",        "岐阜県高山市", "引照点ア", "境界杭〜"};
    std::vector<std::string> out;
    out.reserve(kFields);
    for (std::size_t i = 0; i < kFields; ++i)
      out.push_back(stems[i % std::size(stems)] + std::to_string(i));
    return out;
  }();
  return fields;
}

const std::vector<std::string>& Cp932Fields() {
  static const std::vector<std::string> fields = [] {
    std::vector<std::string> out;
    out.reserve(kFields);
    for (const std::string& text : Utf8Fields()) {
      std::string bytes = platform::Utf8ToCp932(text).value_or("");
      platform::FitCp932ToWidth(bytes, kFieldWidth);
      out.push_back(std::move(bytes));
    }
    return out;
  }();
  return fields;
}

const std::vector<std::string>& AsciiFields() {
  static const std::vector<std::string> fields = [] {
    std::vector<std::string> out;
    out.reserve(kFields);
    for (std::size_t i = 0; i < kFields; ++i) {
      std::string text = "POINT-" + std::to_string(i);
      platform::FitCp932ToWidth(text, kFieldWidth);
      out.push_back(std::move(text));
    }
    return out;
  }();
  return fields;
}

void Cp932ToUtf8(benchmark::State& state) {
  const auto& fields = Cp932Fields();
  for (auto _ : state) {
    for (const std::string& f : fields)
      benchmark::DoNotOptimize(platform::Cp932ToUtf8(f));
  }
}
BENCHMARK(Cp932ToUtf8)->Unit(benchmark::kMillisecond);

void Cp932ToUtf8Ascii(benchmark::State& state) {
  const auto& fields = AsciiFields();
  for (auto _ : state) {
    for (const std::string& f : fields)
      benchmark::DoNotOptimize(platform::Cp932ToUtf8(f));
  }
}
BENCHMARK(Cp932ToUtf8Ascii)->Unit(benchmark::kMillisecond);

void Utf8ToCp932(benchmark::State& state) {
  const auto& fields = Utf8Fields();
  for (auto _ : state) {
    for (const std::string& f : fields)
      benchmark::DoNotOptimize(platform::Utf8ToCp932(f));
  }
}
BENCHMARK(Utf8ToCp932)->Unit(benchmark::kMillisecond);

void Utf8ToCp932Replacing(benchmark::State& state) {
  const auto& fields = Utf8Fields();
  for (auto _ : state) {
    for (const std::string& f : fields)
      benchmark::DoNotOptimize(platform::Utf8ToCp932Replacing(f));
  }
}
BENCHMARK(Utf8ToCp932Replacing)->Unit(benchmark::kMillisecond);

void IsCp932RoundTrip(benchmark::State& state) {
  const auto& fields = Cp932Fields();
  for (auto _ : state) {
    std::size_t held = 0;
    for (const std::string& f : fields)
      held += platform::IsCp932RoundTrip(f);
    benchmark::DoNotOptimize(held);
  }
}
BENCHMARK(IsCp932RoundTrip)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
