// register-point USER NAME X Y: registers one surveyed point (plane rectangular coordinates in
// the workspace's zone, X metres north, Y metres east) in the user's point layer.

#include <string>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "driver/basMain.h"
#include "platform/FileSystem.h"
#include "platform/ProgramInfo.h"
#include "platform/StandardStreams.h"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // A large layer's buffers are made and dropped one after another. Kept in the heap, the
  // memory of one is reused by the next instead of going back to the system and being faulted
  // in afresh, which costs more than the work done in it.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
  platform::UseBinaryStandardStreams();
  // The words are taken as one argument text split at every blank, so that a doubled blank
  // makes an empty word, as the calling applications expect.
  const std::string argumentText = platform::ArgumentText(argc, argv);
  const auto words =
      argumentText.empty() ? std::vector<std::string>{} : basMain::SplitWords(argumentText);
  return basMain::Main(platform::NativeFileSystem(), platform::ProgramFolder(), words);
}
