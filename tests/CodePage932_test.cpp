#include "platform/CodePage932.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

struct RoundTripCase {
  const char* label;
  std::string utf8;
  std::string cp932;
};

class CodePage932RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(CodePage932RoundTrip, EncodesAndDecodes) {
  const RoundTripCase& c = GetParam();
  EXPECT_EQ(platform::Utf8ToCp932(c.utf8), std::optional<std::string>(c.cp932));
  EXPECT_EQ(platform::Cp932ToUtf8(c.cp932), c.utf8);
  EXPECT_TRUE(platform::IsCp932Representable(c.utf8));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CodePage932RoundTrip,
    testing::Values(RoundTripCase{"empty", "", ""},
                    RoundTripCase{"ascii_with_controls", std::string("A\\~\t\0z", 6),
                                  std::string("A\\~\t\0z", 6)},
                    RoundTripCase{"kanji", "東京", "\x93\x8C\x8B\x9E"},
                    RoundTripCase{"katakana_and_long_vowel", "タワー", "\x83\x5E\x83\x8F\x81\x5B"},
                    RoundTripCase{"half_width_katakana", "ｶﾀｶﾅ", "\xB6\xC0\xB6\xC5"},
                    RoundTripCase{"circled_digit", "①", "\x87\x40"},
                    RoundTripCase{"mixed", "P山田1",
                                  "P\x8E\x52\x93\x63"
                                  "1"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CodePage932, RefusesTextItCannotHoldInsteadOfWritingQuestionMarks) {
  const std::string refused[] = {
      "\xF0\x9F\x98\x80", // an emoji
      "caf\xC3\xA9",      // e with acute accent
      kFffd,              // the replacement character itself
      "\x80",             // a lone continuation byte
      "\xC0\xAF",         // an overlong "/"
      "\xED\xA0\x80",     // a surrogate
      "\xE6\x9D",         // a character cut short
  };
  for (const std::string& text : refused) {
    EXPECT_EQ(platform::Utf8ToCp932(text), std::nullopt) << text;
    EXPECT_FALSE(platform::IsCp932Representable(text)) << text;
  }
}

TEST(CodePage932, AcceptsTheConverterCompatibilityMappings) {
  EXPECT_EQ(platform::Utf8ToCp932("\xC2\xA5"), std::optional<std::string>("\x5C")); // yen
  EXPECT_EQ(platform::Utf8ToCp932("\xE3\x80\x9C"), std::optional<std::string>("\x81\x60"));
}

TEST(CodePage932, ReplacingEncoderPutsOneQuestionMarkPerUnholdableCharacter) {
  EXPECT_EQ(platform::Utf8ToCp932Replacing("a\xF0\x9F\x98\x80"
                                           "b"),
            "a?b");
  EXPECT_EQ(platform::Utf8ToCp932Replacing("東" + kFffd + kFffd + "京"), "\x93\x8C??\x8B\x9E");
  EXPECT_EQ(platform::Utf8ToCp932Replacing("x\xFFy"), "x?y");
}

TEST(CodePage932, EachUnreadableByteBecomesOneReplacementCharacter) {
  struct Case {
    std::string cp932;
    std::string utf8;
  };
  const Case cases[] = {
      {"\x80", kFffd},
      {"\xA0", kFffd},
      {"\xFD\xFE\xFF", kFffd + kFffd + kFffd},
      {"A\x81", "A" + kFffd},                        // lead byte at the very end
      {"\x81 B", kFffd + " B"},                      // lead byte with a bad second byte
      {"\x93\x8C\x80\x8B\x9E", "東" + kFffd + "京"}, // reading goes on after a bad byte
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::Cp932ToUtf8(c.cp932), c.utf8);
}

TEST(CodePage932, RoundTripHoldsOnlyForBytesThatComeBackUnchanged) {
  struct Case {
    std::string cp932;
    bool roundTrip;
  };
  const Case cases[] = {
      {"", true},          {"abc 123", true}, {"\x93\x8C\x8B\x9E", true}, // 東京
      {"\xB6\xC0", true},                                                 // half-width katakana
      {"\x87\x40", true},                                                 // circled digit one
      {"\xFA\x40", true},                    // small Roman numeral one, in its preferred code
      {"\xF0\x40", true},                    // user-defined area
      {"\x87\x9A", false},                   // because, also at 81 E6, which wins
      {"\xED\x40", false},                   // also at FA 5C, which wins
      {"\x80", false},     {"A\x93", false}, // half a character at the end
      {"\x81\x20", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::IsCp932RoundTrip(c.cp932), c.roundTrip);
}

TEST(CodePage932, RoundTripAgreesWithConvertingThereAndBack) {
  // Short strings drawn from bytes around every boundary of the code page.
  const unsigned char alphabet[] = {0x20, 0x41, 0x5C, 0x7F, 0x80, 0x81, 0x82, 0x87,
                                    0x9A, 0x9F, 0xA0, 0xA1, 0xDF, 0xE0, 0xED, 0xEF,
                                    0xF0, 0xFA, 0xFC, 0xFD, 0x40, 0x7E, 0xF0, 0xFF};
  std::uint32_t state = 12345;
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    state = state * 1103515245u + 12345u;
    const int length = static_cast<int>(state >> 16) % 6;
    for (int i = 0; i < length; ++i) {
      state = state * 1103515245u + 12345u;
      bytes.push_back(static_cast<char>(alphabet[(state >> 16) % sizeof alphabet]));
    }
    const std::optional<std::string> back = platform::Utf8ToCp932(platform::Cp932ToUtf8(bytes));
    ASSERT_EQ(platform::IsCp932RoundTrip(bytes), back == bytes) << testing::PrintToString(bytes);
  }
}

TEST(CodePage932, FitToWidthNeverEndsInHalfACharacter) {
  struct Case {
    std::string in;
    size_t width;
    std::string out;
  };
  const Case cases[] = {
      {"", 0, ""},
      {"", 3, "   "},
      {"AB", 0, ""},
      {"\x93\x8C\x8B\x9E", 4, "\x93\x8C\x8B\x9E"},
      {"\x93\x8C\x8B\x9E", 6, "\x93\x8C\x8B\x9E  "},
      {"\x93\x8C\x8B\x9E", 3, "\x93\x8C "},
      {"\x93\x8C\x8B\x9E", 1, " "},
      {"A\x93\x8C", 2, "A "},
      {"\xB1\xB2\xB3", 2, "\xB1\xB2"}, // half-width katakana are single bytes
      // を is 82 F0: its second byte lies in the lead-byte range, so only a walk from the
      // start tells where the characters begin.
      {"\x82\xF0"
       "A",
       2, "\x82\xF0"},
      {"\x82\xF0\x82\xF0", 3, "\x82\xF0 "},
      {"A\x82\xF0\x82\xF0", 4, "A\x82\xF0 "},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    platform::FitCp932ToWidth(text, c.width);
    EXPECT_EQ(text, c.out) << "width " << c.width;
  }
}

} // namespace

namespace {

// Characters code page 932 gives back as others: refused, but for the ones Japanese Windows
// writes so, which are stored as Windows stores them.
TEST(CodePage932, CharactersNotKeptAreFoundAndWindowsMappingsStoredAsWindowsStoresThem) {
  struct Case {
    const char* typed;
    const char* code; // what the table stores
    const char* read; // what it reads back as
  };
  const Case mapped[] = {
      {"〜", "\x81\x60", "～"}, {"−", "\x81\x7C", "－"}, {"—", "\x81\x5C", "―"},
      {"‖", "\x81\x61", "∥"},   {"¢", "\x81\x91", "￠"}, {"£", "\x81\x92", "￡"},
      {"¬", "\x81\xCA", "￢"},
  };
  for (const auto& c : mapped) {
    SCOPED_TRACE(c.typed);
    const std::string text = std::string("A") + c.typed + "B";
    EXPECT_EQ(platform::FirstCharacterNotKept(text, true), "");
    EXPECT_EQ(platform::FirstCharacterNotKept(text, false), c.typed);
    EXPECT_EQ(platform::Utf8ToCp932(c.typed), std::optional<std::string>(c.code));
    EXPECT_EQ(platform::Cp932ToUtf8(c.code), c.read);
    // What Windows reads back is kept as it is.
    EXPECT_EQ(platform::FirstCharacterNotKept(c.read, false), "");
  }
  const struct {
    std::string text;
    std::string first;
  } others[] = {
      {"ABC", ""}, {"東京ｶﾀｶﾅ①", ""}, {"100¥", "¥"}, {"a\xFF", "\xFF"}, {"A😀", "😀"}, {"¥〜", "¥"},
  };
  for (const auto& c : others) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(platform::FirstCharacterNotKept(c.text, true), c.first);
    EXPECT_EQ(platform::FirstCharacterNotKept(c.text, false), c.first);
  }
}

} // namespace
