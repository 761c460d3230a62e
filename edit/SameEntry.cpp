#include "edit/SameEntry.h"

#include "platform/FileSystem.h"

namespace {

constexpr const char* kSeparators =
#ifdef _WIN32
    "/\\";
#else
    "/";
#endif

// `path` split into its folder ("." when there is none) and its last name.
void Split(const std::string& path, std::string& folder, std::string& name) {
  const std::size_t cut = path.find_last_of(kSeparators);
  if (cut == std::string::npos) {
    folder = ".";
    name = path;
    return;
  }
  folder = path.substr(0, cut + 1);
  name = path.substr(cut + 1);
}

} // namespace

bool NamesSameEntry(platform::FileSystem& files, const std::string& a,
                    const std::string& b) noexcept {
  try {
    if (a == b)
      return true;
    std::string folderA, nameA, folderB, nameB;
    Split(a, folderA, nameA);
    Split(b, folderB, nameB);
    if (nameA != nameB)
      return false;
    if (folderA == folderB)
      return true;
    return files.SameFolder(folderA, folderB);
  } catch (...) {
    return true; // not told apart: a caller guarding against one entry stays on the safe side
  }
}
