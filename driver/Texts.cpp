/*
 * Keeps the programs' messages in English and Japanese and turns a key into finished text. The
 * locale variables give a language; Format then fetches the wording for key and language through
 * Text and fills in the arguments. A key's number is its row index, so lookup needs no search, and
 * a compile-time check guards that match. The table is constant, so no call depends on an earlier
 * one.
 */
#include "driver/Texts.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace texts {
namespace {

struct Row {
  Key key;
  std::string_view english;
  std::string_view japanese;
};

// One row per key, in the order of the enumeration (checked below at compile time).
constexpr std::array<Row, static_cast<std::size_t>(Key::Count)> kRows{{
    {Key::UnknownOption, "unknown option {1}", "不明なオプションです: {1}"},
    {Key::OptionNeedsValue, "{1} needs a value", "{1} には値が必要です"},
    {Key::BadZoneOption, "--zone needs a zone number from 1 to 19, not \"{1}\"",
     "--zone には 1 から 19 までの系番号を指定してください（\"{1}\" は使えません）"},
    {Key::BadDecimalsOption, "--decimals needs a whole number from 0 to 15, not \"{1}\"",
     "--decimals には 0 から 15 までの整数を指定してください（\"{1}\" は使えません）"},
    {Key::SeeHelp, "Try '{1} --help' for more information.",
     "詳しくは '{1} --help' を見てください。"},
    {Key::WrongFieldCount, "expected {1} fields: {2}", "{1} 個の欄が必要です: {2}"},
    {Key::BadZone, "zone is not a whole number from 1 to 19: \"{1}\"",
     "系番号が 1 から 19 までの整数ではありません: \"{1}\""},
    {Key::NotANumber, "{1} is not a finite number: \"{2}\"",
     "{1} が有限の数ではありません: \"{2}\""},
    {Key::BadDegrees, "{1} degrees are not a whole number: \"{2}\"",
     "{1} の度が整数ではありません: \"{2}\""},
    {Key::BadMinutes, "{1} minutes are not a whole number from 0 to 59: \"{2}\"",
     "{1} の分が 0 から 59 までの整数ではありません: \"{2}\""},
    {Key::BadSeconds, "{1} seconds are not a number from 0 to below 60: \"{2}\"",
     "{1} の秒が 0 以上 60 未満の数ではありません: \"{2}\""},
    {Key::NotConverged, "not converted: the footpoint latitude does not converge",
     "変換できません: 緯度の反復計算が収束しません"},
    {Key::ArithmeticFails, "not converted: the arithmetic fails for these coordinates",
     "変換できません: この座標では計算が成り立ちません"},
    {Key::TooLargeForDms, "not converted: the result is too large for degrees, minutes and seconds",
     "変換できません: 結果が大きすぎて度分秒で表せません"},
    {Key::OutOfDomain,
     "not converted: latitude beyond 90 degrees, or longitude 90 degrees or more from the "
     "central meridian",
     "変換できません: 緯度が 90 度を超えているか、経度が中央子午線から 90 度以上離れています"},
    {Key::CannotOpen, "{1}: cannot open: {2}", "{1}: 開けません: {2}"},
    {Key::CannotRead, "{1}: cannot read: {2}", "{1}: 読み込めません: {2}"},
    {Key::CannotWrite, "cannot write the output: {1}", "出力を書き込めません: {1}"},
    {Key::Failed, "failed: {1}", "処理できません: {1}"},
}};

// A row left out at the end is caught too: the array fills it with zeros, so its key is 0 and
// differs from its index.
constexpr bool RowsInKeyOrder() {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (static_cast<std::size_t>(kRows[i].key) != i)
      return false;
  }
  return true;
}
static_assert(RowsInKeyOrder(), "kRows must hold one row per Key, in the enumeration's order");

// A variable that is set but empty counts as unset, so the next one is asked.
bool Set(const char* value) {
  return value != nullptr && value[0] != '\0';
}

} // namespace

// The first variable with a value decides alone, even when it is not Japanese: "C" in lcAll with
// "ja_JP.UTF-8" in lang gives English.
Language LanguageOfLocale(const char* lcAll, const char* lcMessages, const char* lang) noexcept {
  for (const char* value : {lcAll, lcMessages, lang}) {
    if (Set(value))
      return std::strncmp(value, "ja", 2) == 0 ? Language::Japanese : Language::English;
  }
  return Language::English;
}

Language UserLanguage() noexcept {
  return LanguageOfLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

std::string_view Text(Key key, Language language) noexcept {
  const auto index = static_cast<std::size_t>(key);
  // Key::Count or a value beyond it gets an empty text instead of a read past the table.
  if (index >= kRows.size())
    return {};
  return language == Language::Japanese ? kRows[index].japanese : kRows[index].english;
}

std::string Format(Key key, Language language, std::initializer_list<std::string_view> args) {
  const std::string_view text = Text(key, language);
  std::string out;
  out.reserve(text.size() + 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "{n}" with n from 1 to 9 names the n-th argument.
    if (text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' &&
        text[i + 2] == '}') {
      const auto n = static_cast<std::size_t>(text[i + 1] - '1');
      // A placeholder without an argument stays in the text as written: with one argument, "{2}"
      // has n = 1 and is copied literally.
      if (n < args.size()) {
        // The argument goes straight to the output and is not scanned again, so a "{1}" inside a
        // user's text stays as it is.
        out += args.begin()[n];
        // With the loop's own step this passes all three characters of "{n}".
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

} // namespace texts
