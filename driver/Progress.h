#pragma once
// How far a long run has got, shown in place on one line of standard error for a person
// watching a terminal; nothing at all otherwise.

#include <chrono>
#include <cstdint>
#include <string>

namespace registration {

class Progress {
public:
  /// `shown`: whether to show anything (a terminal, not told to be quiet). `program` starts
  /// each line.
  Progress(bool shown, std::string program);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  /// `stage` with `done` of `total` as a percentage, or with the count `done` when `total` is 0.
  /// Cheap to call for every line: the line is redrawn at most ten times a second.
  void Update(const std::string& stage, std::int64_t done, std::int64_t total);
  /// Shows `stage` at once (a step that takes a while with nothing to count).
  void Show(const std::string& stage);
  /// Clears the line, so that other messages start at its beginning.
  void Clear();
  bool shown() const noexcept { return shown_; }

private:
  void Draw(const std::string& text);

  bool shown_;
  std::string program_;
  std::size_t drawn_ = 0; // length of the line on the screen
  std::uint32_t calls_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

} // namespace registration
