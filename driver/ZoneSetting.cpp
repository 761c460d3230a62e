/*
 * Settles which zone number a run uses and words that choice for people. A variable value that is
 * not empty decides alone; otherwise the settings file under the workspace root is checked, read
 * whole and parsed, and the defaults stay when it is missing or sets no zone. ParseZone reads the
 * value from either source, so both accept the same spellings. The result travels in one
 * ZoneInForce, which callers should use only after FindZone returns true, since a refusal can
 * leave it partly filled.
 */
#include "driver/ZoneSetting.h"
#include "messages/Texts.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "driver/Workspace.h"
#include "platform/ProgramInfo.h"

namespace registration {
namespace {

// JGD2011 / Japan Plane Rectangular CS I to XIX.
constexpr int kFirstZoneEpsg = 6669;
constexpr int kZoneCount = 19;

// The result is a view into the caller's characters, so those must outlive it. A carriage return
// is dropped only at the end, which lets lines ending in CR LF parse like plain ones.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// Folds only ASCII letters, whatever the locale: 'Z' (90) becomes 'z' (122). Other bytes must
// match exactly.
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i]))
      return false;
  }
  return true;
}

// The constant false lets a caller set the reason and fail in a single return statement.
bool Refuse(std::string& why, std::string text) {
  why = std::move(text);
  return false;
}

// The settings of the file's `bytes`; false, with `why`, when a line is no setting.
bool ParseSettings(std::string_view bytes, const std::string& file, ZoneInForce& found,
                   std::string& why) {
  // Notepad may start a UTF-8 file with a byte order mark.
  if (bytes.starts_with("\xEF\xBB\xBF"))
    bytes.remove_prefix(3);
  // UTF-16 (Notepad's "Unicode") and other binary content hold NUL bytes; none is a setting.
  if (bytes.find('\0') != std::string_view::npos || bytes.starts_with("\xFF\xFE") ||
      bytes.starts_with("\xFE\xFF"))
    return Refuse(why, texts::Say(texts::Key::SettingsNotText, {texts::Quote(file)}));
  // Stays 0 until a zone line is seen; line numbers start at 1, so 0 cannot be mistaken for one.
  std::size_t zoneLine = 0;
  std::size_t number = 0;
  while (!bytes.empty()) {
    ++number;
    const auto end = bytes.find('\n');
    const std::string_view line = Trim(bytes.substr(0, end));
    // A last line without a newline takes all that is left, so the loop still ends.
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (line.empty() || line.front() == '#' || line.front() == ';')
      continue;
    const auto equals = line.find('=');
    // A key it does not know is refused rather than ignored: "zon = 9" must not mean zone 7.
    if (equals == std::string_view::npos || !SameLetters(Trim(line.substr(0, equals)), "zone"))
      return Refuse(why,
                    texts::Say(texts::Key::SettingsNotASetting,
                               {texts::Quote(file), std::to_string(number), texts::Quote(line)}));
    // A second zone line is refused even when it repeats the same value.
    if (zoneLine != 0)
      return Refuse(
          why, texts::Say(texts::Key::SettingsZoneTwice,
                          {texts::Quote(file), std::to_string(zoneLine), std::to_string(number)}));
    zoneLine = number;
    const std::string_view value = Trim(line.substr(equals + 1));
    const auto zone = ParseZone(value);
    if (!zone)
      return Refuse(
          why, texts::Say(texts::Key::SettingsBadZone, {texts::Quote(file), texts::Quote(value)}));
    found.zone = *zone;
  }
  // A file of only blanks and comments leaves the source at Default, so the zone is described as
  // the default.
  if (zoneLine != 0)
    found.source = ZoneInForce::Source::File;
  return true;
}

} // namespace

std::optional<int> ParseZone(std::string_view text) {
  text = Trim(text);
  bool epsg = false;
  // A bare "EPSG:" does not count as a prefix and then fails the digit test below.
  if (text.size() > 5 && SameLetters(text.substr(0, 5), "epsg:")) {
    text.remove_prefix(5);
    epsg = true;
  }
  int value = 0;
  // Four digits cannot overflow an int. The first-digit test is needed because from_chars would
  // accept a minus sign.
  if (text.empty() || text.size() > 4 || text.front() < '0' || text.front() > '9')
    return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits followed by anything else are refused, such as "7a".
  if (ec != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  // With the prefix only a full code will do: "EPSG:7" is refused, while "7" and "07" both give 7.
  if (!epsg && value >= 1 && value <= kZoneCount)
    return value;
  // For example, 6677 gives 6677 - 6669 + 1 = 9; 6688 is the first code past the range.
  if (value >= kFirstZoneEpsg && value < kFirstZoneEpsg + kZoneCount)
    return value - kFirstZoneEpsg + 1;
  return std::nullopt;
}

bool FindZone(platform::FileSystem& fs, const std::string& root,
              const std::optional<std::string>& variable, ZoneInForce& found, std::string& why) {
  found = ZoneInForce{};
  if (variable && !variable->empty()) {
    // A bad variable value fails the run rather than falling back to the file.
    const auto zone = ParseZone(*variable);
    if (!zone)
      return Refuse(
          why, texts::Say(texts::Key::SettingsBadZone, {kZoneVariable, texts::Quote(*variable)}));
    found = {*zone, ZoneInForce::Source::Variable, kZoneVariable};
    return true;
  }
  const std::string file = root + "/" + std::string(kSettingsFileName);
  // Set before the file is looked for, so that a default zone can still be described with the
  // place to set it.
  found.where = file;
  switch (fs.Kind(file)) {
  case platform::EntryKind::Missing:
    return true;
  case platform::EntryKind::File:
    break;
  case platform::EntryKind::Unknown:
    return Refuse(why, texts::Say(texts::Key::SettingsCannotRead, {texts::Quote(file)}));
  default: // a link is not followed: it could lead anywhere
    return Refuse(why, texts::Say(texts::Key::SettingsNotPlainFile, {texts::Quote(file)}));
  }
  // Only those who may change the workspace may change how its points are read.
  if (fs.TrustOf(root) != platform::FolderTrust::Trusted ||
      fs.TrustOfFile(file) != platform::FolderTrust::Trusted)
    return Refuse(why, texts::Say(texts::Key::SettingsNotTrusted, {texts::Quote(file)}));
  const auto opened = fs.OpenForReading(file);
  if (!opened)
    return Refuse(why, texts::Say(texts::Key::SettingsCannotRead, {texts::Quote(file)}));
  // Checked before the buffer is allocated, so the file's size cannot dictate the memory used;
  // exactly the limit is accepted.
  if (opened->Size() > kSettingsFileLimit)
    return Refuse(why, texts::Say(texts::Key::SettingsTooLarge,
                                  {texts::Quote(file), std::to_string(kSettingsFileLimit)}));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(opened->Size()));
  if (!opened->ReadAt(0, bytes))
    return Refuse(why, texts::Say(texts::Key::SettingsCannotRead, {texts::Quote(file)}));
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return ParseSettings(text, file, found, why);
}

bool FindZone(platform::FileSystem& fs, const std::string& root, ZoneInForce& found,
              std::string& why) {
  return FindZone(fs, root, platform::EnvironmentVariable(kZoneVariable), found, why);
}

std::string DescribeZone(const ZoneInForce& zone) {
  const std::string number = std::to_string(zone.zone);
  switch (zone.source) {
  case ZoneInForce::Source::File:
    return texts::Say(texts::Key::ZoneSetIn, {number, zone.where});
  case ZoneInForce::Source::Variable:
    return texts::Say(texts::Key::ZoneSetBy, {number, zone.where});
  case ZoneInForce::Source::Default:
    break;
  }
  return texts::Say(texts::Key::ZoneByDefault, {number, zone.where, kZoneVariable});
}

std::string DescribeZoneInForce(platform::FileSystem& fs, const std::string& programFolder) {
  std::string why;
  const std::string root = Workspace::Locate(fs, programFolder, why, false);
  ZoneInForce zone;
  // Whichever step fails has filled the reason shown; an empty root must stop here, or the
  // settings path would start at "/".
  if (root.empty() || !FindZone(fs, root, zone, why))
    return texts::Say(texts::Key::ZoneNotKnown, {why});
  return DescribeZone(zone);
}

} // namespace registration
