/*
 * Pins down how attribute text is split into name and value pairs, how spaces are trimmed and how
 * names are folded to upper-case keys. The three functions are tested separately, so parsing is
 * expected to leave spaces and letter case alone.
 */
#include "shapefile/AttributeString.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies each pair into owned strings, in order, so a whole result compares with == against a
// literal list.
Pairs Parse(const std::string& text) {
  Pairs pairs;
  for (const auto& pair : shapefile::ParseAttributeString(text)) {
    pairs.emplace_back(std::string(pair.name), std::string(pair.value));
  }
  return pairs;
}

TEST(ParseAttributeString, KeepsOnlyPiecesWithExactlyOneEqualsSign) {
  struct Case {
    const char* text;
    Pairs pairs;
  };
  // Tabs separate the pieces. In "A=1=2\tB\tC=3" the first piece has two equals signs and the
  // second none, so only C=3 remains; an empty name or value still counts.
  const Case cases[] = {
      {"", {}},
      {"TENNAME=1001A\tX=1.5", {{"TENNAME", "1001A"}, {"X", "1.5"}}},
      {"\t\tA=1\t", {{"A", "1"}}},
      {"A=1=2\tB\tC=3", {{"C", "3"}}},
      {"A=\t=v", {{"A", ""}, {"", "v"}}},
      {" A = x ", {{" A ", " x "}}}, // nothing is trimmed here
      {"名前=東京", {{"名前", "東京"}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Parse(c.text), c.pairs) << c.text;
}

TEST(TrimSpaces, RemovesOnlySpacesAtTheEnds) {
  EXPECT_EQ(shapefile::TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(shapefile::TrimSpaces("   "), "");
  EXPECT_EQ(shapefile::TrimSpaces("\ta\t"), "\ta\t");
  // The ideographic space is three UTF-8 bytes and must survive whole, as must the tabs above.
  EXPECT_EQ(shapefile::TrimSpaces("\xE3\x80\x80"
                                  "a"),
            "\xE3\x80\x80"
            "a"); // ideographic space
}

TEST(UpperCaseKey, FoldsTheLettersCodePage932Holds) {
  struct Case {
    const char* name;
    const char* key;
  };
  // Folding must reach past ASCII yet leave caseless text and malformed bytes unchanged.
  const Case cases[] = {
      {"tenName_1", "TENNAME_1"},
      {"ｔｅｎ", "ＴＥＮ"}, // full-width Latin
      {"αβς", "ΑΒΣ"},       // Greek, final sigma too
      {"жё", "ЖЁ"},         // Cyrillic
      {"ⅰⅹ", "ⅠⅩ"},         // small Roman numerals
      {"東京ｶﾅ", "東京ｶﾅ"}, // no case
      {"\xFF"
       "a",
       "\xFF"
       "A"}, // malformed bytes pass through
  };
  for (const Case& c : cases)
    EXPECT_EQ(shapefile::UpperCaseKey(c.name), c.key) << c.name;
}

} // namespace
