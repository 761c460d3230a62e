// Registrations where files whose names begin with "." are hidden, as under Wine's default
// settings: the runs keep their promise (each adds its points to a whole layer, and leaves no
// change half done), because nothing of their own is hidden from them. The test turns Wine's
// ShowDotFiles off for the programs it starts and back on afterwards; ctest runs it alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/LayerSwap.h"
#include "platform/WindowsApi.h"
#include "shapefile/clsMainFile.h"
#include "support/ChildProcess.h"
#include "support/LayerCheck.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

// Wine's setting that shows files whose names begin with "." as they are (read by each process
// as it starts); restored when the object goes.
class DotFilesHidden {
public:
  DotFilesHidden() {
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine", 0, nullptr, 0,
                          KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_,
                          nullptr) != ERROR_SUCCESS)
      return;
    wchar_t value[8] = {};
    DWORD size = sizeof(value);
    had_ = ::RegQueryValueExW(key_, L"ShowDotFiles", nullptr, nullptr,
                              reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS;
    if (had_)
      previous_ = value;
    Set(L"N");
  }
  ~DotFilesHidden() {
    if (key_ == nullptr)
      return;
    if (had_)
      Set(previous_);
    else
      ::RegDeleteValueW(key_, L"ShowDotFiles");
    ::RegCloseKey(key_);
  }
  DotFilesHidden(const DotFilesHidden&) = delete;
  DotFilesHidden& operator=(const DotFilesHidden&) = delete;

private:
  void Set(const std::wstring& text) {
    ::RegSetValueExW(key_, L"ShowDotFiles", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  HKEY key_ = nullptr;
  bool had_ = false;
  std::wstring previous_;
};

TEST(HiddenDotFiles, RunsKeepTheirPromiseWhenDotFilesAreHidden) {
  TempFolder program;
  TempFolder books;
  testing_support::CopyFolder(std::string(BIN_DIR) + "/NewData", program.path() + "/NewData");
  fs::copy_file(std::string(BIN_DIR) + "/register-points.exe",
                program.path() + "/register-points.exe");
  const std::string book = books.path() + "/book.txt";
  testing_support::WriteBytes(book, {'A', ' ', '1', ' ', '2', '\n', 'B', ' ', '3', ' ', '4', '\n'});

  DotFilesHidden hidden;

  const std::string user = program.path() + "/u/";
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const int status = testsupport::RunProgram(program.path() + "/register-points.exe",
                                               {"--append", "u", book}, books.path() + "/out.txt");
    const auto said = testing_support::ReadBytes(books.path() + "/out.txt");
    ASSERT_EQ(status, 0) << std::string(said.begin(), said.end());
    const auto layer = testsupport::InspectLayer(user + "point");
    ASSERT_TRUE(layer.WholeAndAgreeing()) << layer.Describe();
    EXPECT_EQ(layer.shp.features, 2 * run);
    for (const auto& marker : registration::LayerSwap::MarkerNames())
      EXPECT_FALSE(fs::exists(user + marker)) << marker;
  }
}

} // namespace
