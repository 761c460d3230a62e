#include "tools/batch/Pieces.h"

#include "platform/StandardStreams.h"
#include "textinput/BookRecords.h"
#include "textinput/Fields.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

namespace batch {

void Piece::Add(std::string_view line, std::int64_t number, bool tooLong) {
  lines.push_back({text.size(), line.size(), number, tooLong});
  text.append(line);
}

void Piece::AddRecord(const std::string_view* fields, std::size_t count, char separator,
                      std::int64_t number) {
  const std::size_t at = text.size();
  textinput::AppendBookRecord(text, fields, count, separator);
  lines.push_back({at, text.size() - at, number, false});
}

void Piece::AddBad(std::int64_t number, std::string reason) {
  lines.push_back({text.size(), 0, number, false, static_cast<int>(reasons.size())});
  reasons.push_back(std::move(reason));
}

PieceRunner::PieceRunner(const Program& program, const Options& options, texts::Language language,
                         const MakeConverter& make, Output& out)
    : program_(program), options_(options), language_(language), quiet_(options.quiet), make_(make),
      out_(out), here_(make(options, language)) {
  // One converting thread a core, while this thread reads the next pieces and writes the
  // finished ones. At most 8, and two pieces more than threads in flight, so that what the
  // pieces hold (each at most kBytes and a line in, about twice that out) stays a few MiB on
  // any machine.
  const unsigned hardware = std::thread::hardware_concurrency();
  cores_ = hardware > 1 ? std::min(hardware, 8u) : 0;
  inFlight_ = cores_ + 2;
}

PieceRunner::~PieceRunner() {
  // Only reached with pieces left when an error ends the run: each thread finishes the piece
  // it is on (its own piece and converter) and takes no other.
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& worker : workers_)
    worker.join();
}

std::unique_ptr<Piece> PieceRunner::Fresh(const std::string& name) {
  std::unique_ptr<Piece> piece;
  if (spare_.empty()) {
    piece = std::make_unique<Piece>();
  } else {
    piece = std::move(spare_.back());
    spare_.pop_back();
  }
  piece->name = name;
  return piece;
}

void PieceRunner::Recycle(std::unique_ptr<Piece> piece) {
  if (spare_.size() > inFlight_)
    return;
  piece->text.clear();
  piece->lines.clear();
  piece->reasons.clear();
  piece->closing.clear();
  piece->out.clear();
  piece->errors.clear();
  piece->allGood = true;
  spare_.push_back(std::move(piece));
}

void PieceRunner::StartWorkers() {
  startTried_ = true;
  converters_.reserve(cores_);
  workers_.reserve(cores_);
  for (std::size_t i = 0; i < cores_; ++i) {
    converters_.push_back(make_(options_, language_));
    LineConverter& converter = *converters_.back();
    try {
      workers_.emplace_back([this, &converter] { Work(converter); });
    } catch (const std::system_error&) {
      break; // no more threads to be had: those started do, or this one alone
    }
  }
}

void PieceRunner::Work(LineConverter& converter) {
  for (;;) {
    Queued* job = nullptr;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (stopping_)
        return;
      job = waiting_.front();
      waiting_.pop_front();
    }
    std::exception_ptr failure;
    try {
      Convert(*job->piece, converter);
    } catch (...) {
      failure = std::current_exception();
    }
    {
      const std::lock_guard lock(mutex_);
      job->done = true;
      job->failure = failure;
    }
    finished_.notify_one();
  }
}

void PieceRunner::Convert(Piece& piece, LineConverter& converter) const {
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
  // Each line split on its own (textinput::SplitOnItsOwn) and written as AppendBookRecord
  // writes it, for the converter; a line split into nothing but empty fields is skipped.
  constexpr int kSkip = -2;
  std::string records;
  records.reserve(piece.text.size() + 3 * piece.lines.size());
  textinput::BookFields split;
  for (Piece::Line& line : piece.lines) {
    if (line.tooLong || line.reason >= 0)
      continue;
    textinput::Separator separator = textinput::Separator::Blanks;
    const auto status = textinput::SplitOnItsOwn(
        std::string_view(piece.text.data() + line.offset, line.size), split, separator);
    if (status != textinput::BookFields::Status::Fields) {
      line.reason = static_cast<int>(piece.reasons.size());
      piece.reasons.push_back(texts::Format(status == textinput::BookFields::Status::BadQuote
                                                ? texts::Key::StrayQuote
                                                : texts::Key::QuoteNotClosed,
                                            language_));
      continue;
    }
    const auto& fields = split.fields();
    std::size_t count = fields.size(); // without the empty fields at the end
    while (count > 0 && fields[count - 1].empty())
      --count;
    if (count == 0) {
      line.reason = kSkip;
      continue;
    }
    line.offset = records.size();
    textinput::AppendBookRecord(records, fields.data(), count, textinput::SeparatorChar(separator));
    line.size = records.size() - line.offset;
  }
  // Each run of lines between the too long ones is converted together, up to kRun at a time.
  constexpr std::size_t kRun = 1024;
  std::vector<std::string_view> views;
  std::vector<LineResult> results;
  std::vector<std::string> reasons;
  for (std::size_t first = 0; first < piece.lines.size();) {
    if (piece.lines[first].tooLong) {
      bad(piece.lines[first++],
          texts::Format(texts::Key::LineTooLong, language_, {std::to_string(kLongestLine)}));
      continue;
    }
    if (piece.lines[first].reason == kSkip) {
      ++first;
      continue;
    }
    if (piece.lines[first].reason >= 0) {
      const auto& line = piece.lines[first++];
      bad(line, piece.reasons[static_cast<std::size_t>(line.reason)]);
      continue;
    }
    views.clear();
    std::size_t end = first;
    for (; end < piece.lines.size() && !piece.lines[end].tooLong && piece.lines[end].reason == -1 &&
           end - first < kRun;
         ++end)
      views.emplace_back(records.data() + piece.lines[end].offset, piece.lines[end].size);
    results.assign(views.size(), LineResult::Skipped);
    reasons.assign(views.size(), std::string());
    converter.ConvertLines(views.data(), views.size(), piece.out, results.data(), reasons.data());
    for (std::size_t i = 0; i < views.size(); ++i) {
      if (results[i] == LineResult::Bad)
        bad(piece.lines[first + i], reasons[i]);
    }
    first = end;
  }
  if (!piece.closing.empty()) {
    piece.allGood = false;
    piece.errors += std::string(program_.name) + ": " + piece.closing + "\n";
  }
}

void PieceRunner::Write(Piece& piece) {
  if (!piece.errors.empty())
    platform::WriteStandardError(piece.errors);
  out_.Buffer() += piece.out;
  out_.FlushIfFull();
  allGood_ = allGood_ && piece.allGood;
}

// Writes the pieces at the front of the queue that are converted; with `wait`, waits for the
// first if it is not.
void PieceRunner::WriteFinished(bool wait) {
  for (;;) {
    std::unique_ptr<Piece> piece;
    std::exception_ptr failure;
    {
      std::unique_lock lock(mutex_);
      if (order_.empty())
        return;
      if (!order_.front().done) {
        if (!wait)
          return;
        finished_.wait(lock, [this] { return order_.front().done; });
      }
      piece = std::move(order_.front().piece);
      failure = order_.front().failure;
      order_.pop_front();
    }
    wait = false;
    if (failure)
      std::rethrow_exception(failure);
    Write(*piece);
    Recycle(std::move(piece));
  }
}

void PieceRunner::Submit(std::unique_ptr<Piece> piece) {
  // The threads are started by the first full piece: a short input (its only piece not full)
  // is converted here, with no thread to start.
  if (workers_.empty() && !startTried_ && cores_ > 0 && piece->Full())
    StartWorkers();
  if (workers_.empty()) {
    Convert(*piece, *here_);
    Write(*piece);
    Recycle(std::move(piece));
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    // Neither adding at the back nor taking from the front moves the other entries of a deque:
    // a thread holds on to its entry while this one adds.
    order_.push_back(Queued{std::move(piece), false, {}});
    waiting_.push_back(&order_.back());
  }
  work_.notify_one();
  WriteFinished(order_.size() >= inFlight_);
}

bool PieceRunner::Finish() {
  while (!order_.empty())
    WriteFinished(true);
  return allGood_;
}

} // namespace batch
