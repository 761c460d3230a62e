#pragma once
// A fresh folder under /tmp for one test, removed with everything in it afterwards.

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace testing_support {

class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  /// The folder's path, without a trailing "/".
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

/// Makes a new folder named `prefix` and a random part in the system's temporary folder and
/// returns its path, without a trailing "/". Throws when it cannot.
std::string MakeTempFolder(const std::string& prefix);

/// The whole content of a file (empty when it cannot be read).
std::vector<std::uint8_t> ReadBytes(const std::string& path);
/// Everything left in `in`, read in large blocks: the sweeps read whole layers after every
/// step, and a character at a time that was most of their time.
std::vector<std::uint8_t> ReadRest(std::istream& in);
/// Writes `bytes` as the whole content of the file at `path`.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
/// True when a file or folder exists at `path` (symbolic links not followed).
bool Exists(const std::string& path);
/// Copies the files of folder `from` (not recursively) into folder `to`, made when missing.
void CopyFolder(const std::string& from, const std::string& to);

} // namespace testing_support
