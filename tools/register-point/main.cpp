// register-point USER NAME X Y: registers one surveyed point (zone 7 plane rectangular
// coordinates, X metres north, Y metres east) in the user's point layer beside this program.

#include <string>

#include "driver/basMain.h"
#include "platform/ProgramInfo.h"

int main(int argc, char** argv) {
  // The words are taken as one argument text split at every blank, so that a doubled blank
  // makes an empty word, as the calling applications expect.
  std::string argumentText;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) argumentText += ' ';
    argumentText += argv[i];
  }
  const auto words = argc > 1 ? basMain::SplitWords(argumentText) : std::vector<std::string>{};
  return basMain::Main(platform::ProgramFolder(), words);
}
