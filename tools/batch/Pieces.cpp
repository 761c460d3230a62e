#include "tools/batch/Pieces.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <thread>
#include <utility>

namespace batch {

void Piece::Add(std::string_view line, std::int64_t number, bool tooLong) {
  lines.push_back({text.size(), line.size(), number, tooLong});
  text.append(line);
}

PieceRunner::PieceRunner(const Program& program, const Options& options, texts::Language language,
                         const MakeConverter& make, Output& out)
    : program_(program), language_(language), quiet_(options.quiet), out_(out) {
  // Up to one piece a core is converted at once while this thread reads the next and writes
  // the finished ones; one converter more than that serves the piece handed over next. At most
  // 8 cores, so that what the pieces hold (each at most kBytes and a line in, about twice that
  // out) stays a few MiB on any machine.
  const unsigned cores = std::min(std::thread::hardware_concurrency(), 8u);
  depth_ = cores > 1 ? cores + 1 : 1;
  for (std::size_t i = 0; i < depth_; ++i)
    converters_.push_back(make(options, language));
}

PieceRunner::~PieceRunner() {
  // What is still running works on its own piece and converter: it is let finish.
  for (auto& running : running_) {
    if (running.done.valid())
      running.done.wait();
  }
}

void PieceRunner::Convert(Piece& piece, LineConverter& converter) const {
  std::string reason;
  const auto bad = [&](const Piece::Line& line, const std::string& why) {
    piece.allGood = false;
    if (quiet_)
      return;
    piece.errors += program_.name;
    piece.errors += ": ";
    piece.errors += piece.name;
    piece.errors += ':';
    piece.errors += std::to_string(line.number);
    piece.errors += ": ";
    piece.errors += why;
    piece.errors += '\n';
  };
  for (const Piece::Line& line : piece.lines) {
    if (line.tooLong) {
      bad(line, texts::Format(texts::Key::LineTooLong, language_, {std::to_string(kLongestLine)}));
      continue;
    }
    const std::string_view text(piece.text.data() + line.offset, line.size);
    if (converter.Convert(text, piece.out, reason) == LineResult::Bad)
      bad(line, reason);
  }
  if (!piece.closing.empty()) {
    piece.allGood = false;
    piece.errors += std::string(program_.name) + ": " + piece.closing + "\n";
  }
}

void PieceRunner::Write(Piece& piece) {
  if (!piece.errors.empty())
    std::fwrite(piece.errors.data(), 1, piece.errors.size(), stderr);
  out_.Buffer() += piece.out;
  out_.FlushIfFull();
  allGood_ = allGood_ && piece.allGood;
}

void PieceRunner::WriteOldest() {
  Running oldest = std::move(running_.front());
  running_.pop_front();
  oldest.done.get();
  Write(*oldest.piece);
}

void PieceRunner::Submit(std::unique_ptr<Piece> piece) {
  LineConverter& converter = *converters_[submitted_++ % depth_];
  // A single core, or a short input (its only piece not full): converted here, with no
  // thread to start.
  if (depth_ == 1 || (running_.empty() && !piece->Full())) {
    Convert(*piece, converter);
    Write(*piece);
    return;
  }
  // The converter is free: the piece that used it last was handed over depth_ pieces ago and
  // at most depth_ - 1 are still running.
  while (running_.size() >= depth_ - 1 && !running_.empty())
    WriteOldest();
  Running running{std::move(piece), {}};
  try {
    Piece* raw = running.piece.get();
    running.done =
        std::async(std::launch::async, [this, raw, &converter] { Convert(*raw, converter); });
  } catch (const std::system_error&) {
    // No thread to be had: converted here, in its turn.
    Finish();
    Convert(*running.piece, converter);
    Write(*running.piece);
    return;
  }
  running_.push_back(std::move(running));
}

bool PieceRunner::Finish() {
  while (!running_.empty())
    WriteOldest();
  return allGood_;
}

} // namespace batch
