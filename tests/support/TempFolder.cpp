/*
 * Makes temporary folders and reads, writes and copies whole files for the other helpers.
 * TempFolder owns the folder that MakeTempFolder creates and removes it in its destructor.
 * ReadBytes leaves the reading to ReadRest, and a file that cannot be opened gives the same empty
 * result as an empty one.
 */
#include "support/TempFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testing_support {

std::string MakeTempFolder(const std::string& prefix) {
#if defined(_WIN32)
  // No mkdtemp: a random name, made only if nothing has it yet.
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = fs::temp_directory_path() / (prefix + std::to_string(random()));
    std::error_code ec;
    // False when the name is already taken as well as on an error; either way the next attempt
    // draws another name.
    if (fs::create_directory(candidate, ec))
      return candidate.string();
  }
  throw std::runtime_error("cannot make a temporary folder");
#else
  std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  // mkdtemp replaces the X's inside `pattern` itself, which is why `pattern` is the result.
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  return pattern;
#endif
}

TempFolder::TempFolder() : path_(MakeTempFolder("regpt-")) {}

TempFolder::~TempFolder() {
  // With an error code remove_all reports a failure there instead of throwing, which a destructor
  // must not do.
  std::error_code ec;
  // Read-only files inside do not stop removal, since the folder itself is writable.
  fs::remove_all(path_, ec);
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return ReadRest(in);
}

std::vector<std::uint8_t> ReadRest(std::istream& in) {
  std::vector<std::uint8_t> bytes;
  std::vector<char> block(1 << 16);
  // A short last block makes read fail although it delivered bytes, so gcount decides. For 70000
  // bytes the reads give 65536, then 4464, then 0, which ends the loop.
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
    bytes.insert(bytes.end(), block.begin(), block.begin() + in.gcount());
  return bytes;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // A link whose target is missing therefore still exists here.
  return fs::exists(fs::symlink_status(path, ec));
}

void CopyFolder(const std::string& from, const std::string& to) {
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from)) {
    // This check follows links, so a link to a regular file is copied as a file; subfolders are
    // skipped.
    if (entry.is_regular_file())
      fs::copy_file(entry.path(), fs::path(to) / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
  }
}

} // namespace testing_support
