// Arbitrary bytes as the argument text of a registration. Checking the words must never
// crash, and a registration it accepts must be safe to carry out: the user name must make one
// folder inside the program's folder, and the attribute string built from the words must split
// into exactly the four pairs meant.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "driver/CommandLine.h"
#include "driver/basMain.h"
#include "fuzz/FuzzSupport.h"
#include "platform/CodePage932.h"
#include "shapefile/AttributeString.h"

using fuzzsupport::Check;

namespace {

bool HasControl(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F)
      return true;
  }
  return false;
}

void CheckAccepted(const basMain::Registration& r, const std::vector<std::string>& words) {
  Check(r.user == words[0] && r.pointName == words[1] && r.xText == words[2] && r.yText == words[3],
        "the registration does not hold the words as typed");

  // One folder, right inside the program's folder, that the file system can make.
  Check(!r.user.empty() && r.user != "." && r.user != "..", "a user name that is no folder");
  Check(r.user.find('/') == std::string::npos, "a user name that reaches another folder");
  Check(r.user.size() <= 255, "a user name longer than a folder name can be");
  Check(!HasControl(r.user), "a control character in the user name");
  Check(platform::IsCp932Representable(r.user), "a user name the table cannot hold");

  Check(!r.pointName.empty() && !HasControl(r.pointName), "a point name that is empty or "
                                                          "holds a control character");
  Check(platform::IsCp932Representable(r.pointName), "a point name the table cannot hold");
  Check(std::isfinite(r.x) && std::isfinite(r.y), "a coordinate that is not a finite number");

  const std::string attributes =
      "TENNAME=" + r.pointName + "\tX=" + r.yText + "\tY=" + r.xText + "\tUSER=" + r.user;
  const auto pairs = shapefile::ParseAttributeString(attributes);
  Check(pairs.size() == 4, "the attribute string does not split into four pairs");
  Check(pairs[0].name == "TENNAME" && pairs[0].value == r.pointName, "TENNAME was forged");
  Check(pairs[1].name == "X" && pairs[1].value == r.yText, "X was forged");
  Check(pairs[2].name == "Y" && pairs[2].value == r.xText, "Y was forged");
  Check(pairs[3].name == "USER" && pairs[3].value == r.user, "USER was forged");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto words = basMain::SplitWords(text);
  std::string why;
  const auto registration = basMain::CheckWords(words, why);
  if (!registration) {
    Check(!why.empty(), "a refusal without a reason");
    return 0;
  }
  Check(words.size() >= 4, "fewer than four words accepted");
  CheckAccepted(*registration, words);
  return 0;
}
