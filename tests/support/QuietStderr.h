#pragma once
// Keeps what runs write to stderr (their complaints when a step fails or the power goes) out of
// a test's output for the lifetime of the object.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace testing_support {

class QuietStderr {
public:
  QuietStderr() : saved_(::dup(2)) {
    std::fflush(stderr);
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, 2);
    ::close(devNull);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

private:
  int saved_;
};

} // namespace testing_support
