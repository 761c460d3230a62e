// hold_lock FOLDER MILLISECONDS: takes the lock of FOLDER as the registration programs do
// (platform::FolderLock), says "held" on standard output once it has it, and keeps it that
// long. Built for Linux and for Windows, so that a test can hold a user's lock in one
// platform's program while the other platform's programs run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/FolderLock.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: hold_lock FOLDER MILLISECONDS\n", stderr);
    return 2;
  }
  const platform::FolderLock lock(argv[1], std::chrono::seconds(10));
  if (!lock.locked()) {
    std::fprintf(stderr, "hold_lock: cannot lock %s\n", argv[1]);
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[2])));
  return 0;
}
