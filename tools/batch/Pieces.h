#pragma once
// A batch converter's input in pieces of whole lines, converted on as many cores as the machine
// has while the next piece is read, and written out strictly in input order: the output, and
// the messages of bad lines, are the same bytes as when every line is converted in turn.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <string_view>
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
  bool Full() const noexcept { return lines.size() >= kLines || text.size() >= kBytes; }
};

/// Runs the pieces of a program's inputs through its line converters and writes their output
/// and messages in the order the pieces were handed over.
class PieceRunner {
public:
  /// `make` gives a converter for each piece converted at the same time (converters keep state
  /// between lines, so no two threads share one).
  PieceRunner(const Program& program, const Options& options, texts::Language language,
              const MakeConverter& make, Output& out);
  ~PieceRunner();
  PieceRunner(const PieceRunner&) = delete;
  PieceRunner& operator=(const PieceRunner&) = delete;

  /// Converts `piece`, now or on another thread, and writes what it gave after what every
  /// piece handed over before gave.
  void Submit(std::unique_ptr<Piece> piece);
  /// Waits for every piece handed over and writes what they gave; then true when every line
  /// of them converted or was skipped.
  bool Finish();

private:
  void Convert(Piece& piece, LineConverter& converter) const;
  void Write(Piece& piece);
  void WriteOldest();

  const Program& program_;
  texts::Language language_;
  bool quiet_;
  Output& out_;
  std::size_t depth_; // pieces converted at the same time, at most
  std::vector<std::unique_ptr<LineConverter>> converters_;
  std::size_t submitted_ = 0;
  struct Running {
    std::unique_ptr<Piece> piece;
    std::future<void> done;
  };
  std::deque<Running> running_;
  bool allGood_ = true;
};

} // namespace batch
