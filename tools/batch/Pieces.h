#pragma once
// A batch converter's input in pieces of whole lines, converted on as many cores as the machine
// has while the next piece is read, and written out strictly in input order: the output, and
// the messages of bad lines, are the same bytes as when every line is converted in turn.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "messages/Texts.h"
#include "tools/batch/Batch.h"
#include "tools/batch/Output.h"

namespace batch {

/// The longest input line taken, in bytes: far more than any point with its identifier and the
/// columns passed through, and a fixed bound on what one line may cost.
inline constexpr std::size_t kLongestLine = 1 << 20;

/// Lines of one input, gathered to be converted together, and what converting them gave.
struct Piece {
  /// Pieces are sent off at about this many lines or bytes, whichever comes first.
  static constexpr std::size_t kLines = 8192;
  static constexpr std::size_t kBytes = 1 << 19;

  struct Line {
    std::size_t offset = 0;  ///< in `text`
    std::size_t size = 0;    ///< bytes
    std::int64_t number = 0; ///< 1-based, in its input
    bool tooLong = false;    ///< the line passed kLongestLine (its start only is held)
    int reason = -1;         ///< a line found bad as it was read: its reason in `reasons`
  };
  std::string name; ///< the input's name as messages give it
  std::string text; ///< the lines' bytes, one after the other
  std::vector<Line> lines;
  std::string closing; ///< a message written after the lines' messages (a read error)

  // What converting gave.
  std::string out;    ///< the output lines
  std::string errors; ///< "PROGRAM: NAME:LINE: reason" lines, in input order
  bool allGood = true;

  void Add(std::string_view line, std::int64_t number, bool tooLong);
  /// Adds the record of `count` fields as textinput::AppendBookRecord writes it.
  void AddRecord(const std::string_view* fields, std::size_t count, char separator,
                 std::int64_t number);
  /// Adds a line found bad as it was read, for `reason`.
  void AddBad(std::int64_t number, std::string reason);
  std::vector<std::string> reasons;
  bool Full() const noexcept { return lines.size() >= kLines || text.size() >= kBytes; }
};

/// Runs the pieces of a program's inputs through its line converters and writes their output
/// and messages in the order the pieces were handed over. The converting threads are started
/// once, on the first piece that is worth one, and live until the runner ends: a thread a piece
/// would be placed by the scheduler on whichever core its parent last ran, and with pieces of a
/// few milliseconds the load never evened out.
class PieceRunner {
public:
  /// `make` gives a converter for each converting thread (converters keep state between
  /// lines, so no two threads share one).
  PieceRunner(const Program& program, const Options& options, texts::Language language,
              const MakeConverter& make, Output& out);
  ~PieceRunner();
  PieceRunner(const PieceRunner&) = delete;
  PieceRunner& operator=(const PieceRunner&) = delete;

  /// An empty piece for the input called `name`, made afresh or one written before (whose
  /// buffers keep their room, so that a long input is not a stream of large allocations).
  std::unique_ptr<Piece> Fresh(const std::string& name);
  /// Converts `piece`, now or on another thread, and writes what it gave after what every
  /// piece handed over before gave.
  void Submit(std::unique_ptr<Piece> piece);
  /// Waits for every piece handed over and writes what they gave; then true when every line
  /// of them converted or was skipped.
  bool Finish();

private:
  struct Queued {
    std::unique_ptr<Piece> piece;
    bool done = false;
    std::exception_ptr failure;
  };

  void Convert(Piece& piece, LineConverter& converter) const;
  void Write(Piece& piece);
  void Recycle(std::unique_ptr<Piece> piece);
  void StartWorkers();
  void Work(LineConverter& converter);
  void WriteFinished(bool wait);

  const Program& program_;
  const Options& options_;
  texts::Language language_;
  bool quiet_;
  const MakeConverter& make_;
  Output& out_;
  std::size_t cores_;                   // converting threads wanted
  std::size_t inFlight_;                // pieces handed over and not yet written, at most
  std::unique_ptr<LineConverter> here_; // for pieces converted on this thread
  std::vector<std::unique_ptr<LineConverter>> converters_; // one a worker
  std::vector<std::thread> workers_;
  bool startTried_ = false;

  std::mutex mutex_;
  std::condition_variable work_;     // a piece to convert, or the end
  std::condition_variable finished_; // a piece converted
  std::deque<Queued> order_;         // handed over and not yet written, oldest first
  std::deque<Queued*> waiting_;      // of those, the ones no thread has taken yet
  bool stopping_ = false;
  std::vector<std::unique_ptr<Piece>> spare_;
  bool allGood_ = true;
};

} // namespace batch
