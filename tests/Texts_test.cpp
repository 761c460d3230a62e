// The message table: which language a locale picks, and that every message exists in both
// languages with the same placeholders.
#include "messages/Texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

using texts::Key;
using texts::Language;

namespace {

#if defined(_WIN32)
// The C runtime of Windows has _putenv_s, which removes a variable set to "".
int setenv(const char* name, const char* value, int) {
  // The third argument is ignored because _putenv_s always replaces a value, which matches the 1
  // that callers here pass.
  return _putenv_s(name, value);
}
int unsetenv(const char* name) {
  return _putenv_s(name, "");
}
#endif

// Sets or unsets the three locale variables for its lifetime, then puts back what was there.
class LocaleEnvironment {
public:
  // A null argument unsets its variable, while "" sets it to empty (on Windows that removes it
  // too). The arguments go into the array in the order of kNames, since one index serves both.
  LocaleEnvironment(const char* lcAll, const char* lcMessages, const char* lang) {
    const char* values[] = {lcAll, lcMessages, lang};
    for (int i = 0; i < 3; ++i) {
      // The old value is copied before the variable is changed, because the pointer from getenv
      // may no longer be valid after setenv or unsetenv.
      if (const char* old = std::getenv(kNames[i]))
        saved_[i] = old;
      if (values[i] != nullptr) {
        setenv(kNames[i], values[i], 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }
  ~LocaleEnvironment() {
    for (int i = 0; i < 3; ++i) {
      // An empty optional means the variable was not set before. A saved "" is a value of its own
      // and is put back as such.
      if (saved_[i]) {
        setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }
  // A copy would restore the variables a second time, perhaps after they had been changed again.
  LocaleEnvironment(const LocaleEnvironment&) = delete;
  LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

private:
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::optional<std::string> saved_[3];
};

TEST(Texts, TheFirstLocaleVariableSetAndNonEmptyDecides) {
  struct Case {
    const char *lcAll, *lcMessages, *lang;
    Language expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, Language::English},
      {nullptr, nullptr, "ja_JP.UTF-8", Language::Japanese},
      {nullptr, nullptr, "ja", Language::Japanese},
      {nullptr, nullptr, "ja_JP.eucJP", Language::Japanese},
      {nullptr, nullptr, "en_US.UTF-8", Language::English},
      {nullptr, nullptr, "C", Language::English},
      {nullptr, nullptr, "j", Language::English},
      {nullptr, nullptr, "JA_JP.UTF-8", Language::English},
      {nullptr, nullptr, "", Language::English},
      {"C", nullptr, "ja_JP.UTF-8", Language::English}, // LC_ALL comes first
      {"ja_JP.UTF-8", "C", "C", Language::Japanese},
      {"", nullptr, "ja_JP.UTF-8", Language::Japanese}, // empty counts as not set
      {"", "", "ja_JP.UTF-8", Language::Japanese},
      {nullptr, "ja_JP.UTF-8", "en_US.UTF-8", Language::Japanese}, // LC_MESSAGES before LANG
      {nullptr, "en_US.UTF-8", "ja_JP.UTF-8", Language::English},
      {"", "C.UTF-8", "ja_JP.UTF-8", Language::English},
  };
  for (const Case& c : cases) {
    // Tells a variable that is not set from one set to "", since the table has rows for both.
    const auto show = [](const char* v) { return v ? "\"" + std::string(v) + "\"" : "unset"; };
    const std::string where = show(c.lcAll) + " " + show(c.lcMessages) + " " + show(c.lang);
    EXPECT_EQ(texts::LanguageOfLocale(c.lcAll, c.lcMessages, c.lang), c.expected) << where;
    // Lives for one row only: its destructor puts the variables back before the next row sets its
    // own. Each row thus checks the choice twice, from arguments and from the process environment.
    const LocaleEnvironment environment(c.lcAll, c.lcMessages, c.lang);
    EXPECT_EQ(texts::UserLanguage(), c.expected) << where;
  }
}

// Collects each three-byte piece made of a brace, any one byte and a closing brace, so "{2}: {1}"
// gives {"{1}", "{2}"}. Being a set, it ignores order and repeats, which may differ between
// languages. Text shorter than three bytes gives an empty set.
std::set<std::string> Placeholders(std::string_view text) {
  std::set<std::string> found;
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if (text[i] == '{' && text[i + 2] == '}')
      found.insert(std::string(text.substr(i, 3)));
  }
  return found;
}

TEST(Texts, EveryMessageInBothLanguagesWithTheSamePlaceholders) {
  // Relies on the keys being numbered from 0 without gaps, with Count last; a new key placed
  // before Count is then checked without a change here.
  for (int i = 0; i < static_cast<int>(Key::Count); ++i) {
    const auto key = static_cast<Key>(i);
    const std::string_view english = texts::Text(key, Language::English);
    const std::string_view japanese = texts::Text(key, Language::Japanese);
    EXPECT_FALSE(english.empty()) << i;
    for (const char c : english) {
      // Where char is signed, bytes from 0x80 up are negative and fail the first comparison; where
      // it is unsigned they fail the second.
      EXPECT_TRUE((c >= 0x20 && c < 0x7f) || c == '\n')
          << "English text " << i << " is not plain ASCII";
    }
    EXPECT_NE(japanese, english) << "no translation for " << i;
    EXPECT_EQ(Placeholders(japanese), Placeholders(english)) << i;
  }
}

TEST(Texts, FormatFillsThePlaceholdersWhereTheLanguagePutsThem) {
  struct Case {
    Key key;
    Language language;
    std::vector<std::string_view> args; // at most two
    std::string expected;
  };
  // The length of a braced list is fixed when compiled, so each number of arguments needs its own
  // call. A row with three would silently lose the third.
  const auto format = [](const Case& c) {
    if (c.args.empty())
      return texts::Format(c.key, c.language);
    if (c.args.size() == 1)
      return texts::Format(c.key, c.language, {c.args[0]});
    return texts::Format(c.key, c.language, {c.args[0], c.args[1]});
  };
  const Case cases[] = {
      {Key::NotANumber, Language::English, {"X", "abc"}, "X is not a finite number: \"abc\""},
      {Key::NotANumber, Language::Japanese, {"X", "abc"}, "X が有限の数ではありません: \"abc\""},
      {Key::CannotOpen,
       Language::English,
       {"a.txt", "No such file"},
       "a.txt: cannot open: No such file"},
      // An argument is put in as it is, even when it looks like a placeholder.
      {Key::BadZone,
       Language::English,
       {"{1}"},
       "zone is not a whole number from 1 to 19: \"{1}\""},
      // A placeholder without an argument stays.
      {Key::CannotOpen, Language::English, {"a.txt"}, "a.txt: cannot open: {2}"},
      {Key::NotConverged,
       Language::English,
       {},
       "not converted: the footpoint latitude does not converge"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format(c), c.expected);
  }
  // Count is no message of its own, and asking for its text gives an empty one.
  EXPECT_EQ(texts::Text(Key::Count, Language::English), "");
}

// Values quoted in messages: bounded, and nothing in them reaches the terminal raw.
TEST(Texts, QuotedValuesAreShortAndShowControlBytesEscaped) {
  const std::string a60(60, 'A');
  // Sixty characters of three UTF-8 bytes each make 180 bytes. That this comes back uncut shows
  // that the limit of 60 counts characters, not bytes.
  const std::string kanji60 = [] {
    std::string s;
    for (int i = 0; i < 60; ++i)
      s += "点";
    return s;
  }();
  struct Case {
    std::string value, quoted;
  };
  // The dots come on top of the 60 characters kept, so 61 characters give 63. The value with a NUL
  // byte needs its length of 3 stated, or the string would end after "a".
  const Case cases[] = {
      {"", ""},
      {"-54395.672", "-54395.672"},
      {a60, a60},
      {a60 + "B", a60 + "..."},
      {std::string(10'000'000, 'x'), std::string(60, 'x') + "..."},
      {kanji60, kanji60},
      {kanji60 + "点", kanji60 + "..."},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1B[31mred", "\\x1B[31mred"},
      {"tab\there\r\n\x7F", "tab\\x09here\\x0D\\x0A\\x7F"},
      {"\xFF\xE7\x82", "\\xFF\\xE7\\x82"}, // not UTF-8, and a character cut short
      {"ok\xC3\xA9", "ok\xC3\xA9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texts::Quote(c.value), c.quoted) << c.quoted;
  }
}

} // namespace
