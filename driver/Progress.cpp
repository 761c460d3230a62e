#include "driver/Progress.h"

#include <cstdio>

#include "platform/StandardStreams.h"

namespace registration {

Progress::Progress(bool shown, std::string program) : shown_(shown), program_(std::move(program)) {}

Progress::~Progress() {
  Clear();
}

void Progress::Update(const std::string& stage, std::int64_t done, std::int64_t total) {
  // The clock is read once in a while, not for every line of a book of millions.
  if (!shown_ || (++calls_ & 0x3FF) != 1)
    return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_ < std::chrono::milliseconds(100))
    return;
  last_ = now;
  std::string text = stage + " " + std::to_string(done);
  if (total > 0)
    text = stage + " " + std::to_string(done * 100 / total) + "%";
  Draw(text);
}

void Progress::Show(const std::string& stage) {
  if (shown_)
    Draw(stage);
}

void Progress::Draw(const std::string& text) {
  std::string line = "\r" + program_ + ": " + text;
  const std::size_t length = line.size() - 1;
  // Blanks over what a longer line before left.
  if (length < drawn_)
    line.append(drawn_ - length, ' ');
  drawn_ = length;
  platform::WriteStandardError(line);
}

void Progress::Clear() {
  if (!shown_ || drawn_ == 0)
    return;
  const std::string line = "\r" + std::string(drawn_, ' ') + "\r";
  platform::WriteStandardError(line);
  drawn_ = 0;
}

} // namespace registration
