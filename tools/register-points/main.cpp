// register-points [--zone N] [--append] USER [FILE...]: registers the points of a field book
// (NAME X Y a line) in the user's point layer, all or nothing.

#include <string>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "driver/RegisterPoints.h"
#include "platform/FileSystem.h"
#include "platform/ProgramInfo.h"
#include "platform/StandardStreams.h"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Large buffers made and dropped one after another reuse the heap's memory.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
  platform::UseBinaryStandardStreams();
  const std::vector<std::string> args = platform::Arguments(argc, argv);
  return registration::RegisterPointsMain(platform::NativeFileSystem(), platform::ProgramFolder(),
                                          args);
}
