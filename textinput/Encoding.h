#pragma once
// The encodings text input comes in: UTF-8, and code page 932 (Shift_JIS as Windows and Excel
// write it). An input is UTF-8 when all of it is valid UTF-8, code page 932 otherwise.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace textinput {

enum class Encoding { Utf8, Cp932 };

/// The encoding a person names, letter case ignored: "utf-8", "utf8"; "cp932", "932",
/// "shift_jis", "shift-jis", "sjis", "ms932", "windows-31j". std::nullopt for any other name.
std::optional<Encoding> EncodingNamed(std::string_view name) noexcept;

/// Tells whether a stream of bytes, fed in pieces of any size, is valid UTF-8 as a whole: a
/// character split between two pieces counts as whole.
class Utf8Check {
public:
  void Feed(std::string_view bytes) noexcept;
  /// True when everything fed so far is valid UTF-8 and ends with a whole character.
  bool Valid() const noexcept { return valid_ && pendingSize_ == 0; }

private:
  bool valid_ = true;
  char pending_[4] = {};
  std::size_t pendingSize_ = 0;
};

/// `text` as UTF-8: itself when it is in UTF-8 (and valid), converted from code page 932
/// otherwise. False when UTF-8 `text` is not valid UTF-8 or code page 932 `text` holds bytes
/// that are no character of it.
bool ToUtf8(std::string_view text, Encoding encoding, std::string& out);

} // namespace textinput
