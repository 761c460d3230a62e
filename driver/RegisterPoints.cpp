#include "driver/RegisterPoints.h"
#include "messages/Texts.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "convert/basConvert.h"
#include "driver/CommandLine.h"
#include "driver/FieldBook.h"
#include "driver/PointsAhead.h"
#include "driver/Progress.h"
#include "driver/ReadAhead.h"
#include "driver/Registrar.h"
#include "driver/Version.h"
#include "driver/Workspace.h"
#include "driver/ZoneSetting.h"
#include "platform/CodePage932.h"
#include "platform/FileSystem.h"
#include "platform/Message.h"
#include "platform/ScratchFile.h"
#include "platform/ScratchSpool.h"
#include "platform/StandardStreams.h"
#include "shapefile/DecimalText.h"
#include "textinput/BookEncoding.h"
#include "textinput/Encoding.h"
#include "textinput/LineReader.h"
#include "textinput/SpreadsheetNumber.h"

namespace registration {
namespace {

constexpr int kRegistered = 0;
constexpr int kNotRegistered = 1;
constexpr int kBadInput = 2;

constexpr const char* kUsage =
    "register-points [-z N] [--append] [--encoding NAME] [-q] USER [FILE...]";

// The header names the help gives as examples, outside the message table, whose English rows
// are ASCII.
constexpr const char* kHelpXNames = "X, X座標, 北, Northing";
constexpr const char* kHelpYNames = "Y, Y座標, 東, Easting";
constexpr const char* kHelpNameNames = "NAME, 点名, 測点, 名称, ID, No";
constexpr const char* kHelpOtherField = "標高";

void Say(const std::string& text) {
  const std::string line = "register-points: " + text + "\n";
  platform::WriteStandardError(line);
}

struct Options {
  int zone = kDefaultZone;
  bool zoneGiven = false; // -z wins over the workspace's setting
  bool append = false;
  bool quiet = false;
  std::optional<textinput::Encoding> encoding; // found for each input when not given
  std::string user;
  std::vector<std::string> files;
};

// One input of the book: a file, or standard input kept in a scratch file so that it can be
// read again.
struct Input {
  std::string file;  // as named on the command line ("-": standard input)
  std::string label; // as named in messages
  textinput::Encoding encoding = textinput::Encoding::Utf8;
  textinput::Utf16Order utf16 = textinput::Utf16Order::None; // read as UTF-8 when not None
  std::unique_ptr<platform::ScratchFile> spool;
  std::uint64_t digest = 0; // of every byte, as read by the first pass
  std::uint64_t size = 0;   // bytes, when the first look read them all
  // What the check found of its columns.
  std::vector<std::string> header;
  textinput::PointColumns columns;
  std::size_t width = 0;
  // The columns kept in other fields of the layer, once the layer is known.
  struct OtherColumn {
    std::size_t column = 0;
    std::string field;
    bool numeric = false;
  };
  std::vector<OtherColumn> other;
};

// Reads the values of the other columns `other` from the point `reader` read last into
// `values` (the index into `other`, the value as the field takes it; empty cells left out).
// Why one is not a value its field takes, or empty.
std::string OtherValues(const FieldBookReader& reader, const std::vector<Input::OtherColumn>& other,
                        std::vector<std::pair<std::size_t, std::string>>& values) {
  values.clear();
  const auto& fields = reader.fields();
  std::string number;
  for (std::size_t i = 0; i < other.size(); ++i) {
    const std::size_t column = other[i].column;
    if (column >= fields.size() || fields[column].empty())
      continue;
    if (!other[i].numeric) {
      values.emplace_back(i, std::string(fields[column]));
      continue;
    }
    const auto problem = textinput::PlainNumberText(fields[column], number);
    if (problem != textinput::NumberProblem::None || !shapefile::ParsePlainDecimal(number)) {
      const std::string name =
          column < reader.header().size() ? reader.header()[column] : std::to_string(column + 1);
      return texts::Say(problem == textinput::NumberProblem::CommaDecimal
                            ? texts::Key::ColumnCommaDecimal
                            : texts::Key::NotPlainDecimal,
                        {texts::Quote(name), texts::Quote(fields[column])});
    }
    values.emplace_back(i, number);
  }
  return {};
}

// `values` as OtherValues read them, as attribute pairs into `pairs`.
void OtherPairs(const std::vector<Input::OtherColumn>& other,
                const std::vector<std::pair<std::size_t, std::string>>& values,
                std::vector<shapefile::AttributePair>& pairs) {
  pairs.clear();
  for (const auto& [i, value] : values)
    pairs.push_back({other[i].field, value});
}

// A digest of a stream of bytes, to tell that a file read twice held the same bytes. It only
// ever meets digests of the same run, so it is built for speed: eight bytes at a time in four
// lanes that do not wait on each other (a byte at a time, one multiplication after another,
// cost as much as converting the points). Each step is a bijection of the lane, so two streams
// of one length that differ in one word always end in different lanes. The value does not
// depend on how the stream was cut into pieces.
class Digest {
public:
  void Feed(const char* data, std::size_t size) noexcept {
    size_ += size;
    if (pendingSize_ > 0) {
      const std::size_t take = std::min(size, kBlock - pendingSize_);
      std::memcpy(pending_ + pendingSize_, data, take);
      pendingSize_ += take;
      data += take;
      size -= take;
      if (pendingSize_ < kBlock)
        return;
      Block(pending_);
      pendingSize_ = 0;
    }
    for (; size >= kBlock; data += kBlock, size -= kBlock)
      Block(data);
    std::memcpy(pending_, data, size);
    pendingSize_ = size;
  }
  std::uint64_t value() const noexcept {
    char last[kBlock] = {};
    std::memcpy(last, pending_, pendingSize_);
    std::uint64_t lanes[kLanes];
    std::copy_n(lanes_, kLanes, lanes);
    for (std::size_t i = 0; i < kLanes; ++i)
      lanes[i] = Mix(lanes[i], Word(last + 8 * i));
    std::uint64_t value = Mix(kSeed, size_);
    for (const std::uint64_t lane : lanes)
      value = Mix(value, lane);
    return value;
  }

private:
  static constexpr std::size_t kLanes = 4;
  static constexpr std::size_t kBlock = 8 * kLanes;
  static constexpr std::uint64_t kSeed = 0xCBF29CE484222325ull;
  static std::uint64_t Word(const char* p) noexcept {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    return word;
  }
  static std::uint64_t Mix(std::uint64_t lane, std::uint64_t word) noexcept {
    lane = (lane ^ word) * 0x100000001B3ull;
    return lane ^ (lane >> 32);
  }
  void Block(const char* p) noexcept {
    for (std::size_t i = 0; i < kLanes; ++i)
      lanes_[i] = Mix(lanes_[i], Word(p + 8 * i));
  }

  std::uint64_t lanes_[kLanes] = {kSeed, kSeed + 1, kSeed + 2, kSeed + 3};
  char pending_[kBlock] = {};
  std::size_t pendingSize_ = 0;
  std::uint64_t size_ = 0;
};

// The bytes of an input from its start, once per pass: the file opened anew, or the spool
// rewound. Every byte read is fed to `digest`.
class InputBytes {
public:
  InputBytes(Input& input, Digest& digest) : input_(input), digest_(digest) {
    if (input.spool) {
      ok_ = input.spool->Rewind();
      error_ = input.spool->error();
    } else {
      stream_.emplace(input.file);
      ok_ = stream_->is_open();
      error_ = stream_->error();
    }
  }
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  std::uint64_t read() const { return read_; }

  std::ptrdiff_t Read(char* data, std::size_t size) {
    const std::ptrdiff_t n =
        input_.spool ? input_.spool->Read(data, size) : stream_->Read(data, size);
    if (n > 0) {
      digest_.Feed(data, static_cast<std::size_t>(n));
      read_ += static_cast<std::uint64_t>(n);
    }
    if (n < 0)
      error_ = input_.spool ? input_.spool->error() : stream_->error();
    return n;
  }

private:
  Input& input_;
  Digest& digest_;
  std::optional<platform::InputStream> stream_;
  std::uint64_t read_ = 0;
  bool ok_ = false;
  std::string error_;
};

std::string LineLabel(const Input& in, std::int64_t number) {
  return in.label + ":" + std::to_string(number);
}

// Says why the book `in` cannot be read in one encoding, as `verdict` found, at its line.
void SayEncoding(const Input& in, const textinput::EncodingVerdict& verdict) {
  using Kind = textinput::EncodingVerdict::Kind;
  const texts::Key key = verdict.kind == Kind::Mixed      ? texts::Key::BookMixesEncodings
                         : verdict.kind == Kind::NotUtf8  ? texts::Key::BookNotUtf8AfterMark
                         : verdict.kind == Kind::NotUtf16 ? texts::Key::BookNotUtf16
                                                          : texts::Key::BookNullByte;
  platform::WriteStandardError(LineLabel(in, verdict.line) + ": " + texts::Say(key) + "\n");
}

// Reads each input once before anything else, line by line: standard input into a scratch
// file, and (unless the command line says it) the encoding the whole of it is in (a UTF-16
// byte order mark decides even then). A line that passes kLongestFieldBookLine stops the run
// at once. False, with the reason said, when an input cannot be read, holds such a line
// (`tooLong` set then), or is in no one encoding.
bool FirstLook(platform::FileSystem& fs, const std::optional<textinput::Encoding>& encoding,
               Input& in, bool& tooLong) {
  const bool fromStdin = in.file == "-";
  // Only a plain file can be opened again for the second reading: a pipe (as "<(command)"
  // gives) or a device is kept, like standard input.
  const bool spool = fromStdin || fs.Kind(in.file) != platform::EntryKind::File;
  platform::InputStream stream(in.file);
  if (!stream.is_open()) {
    Say(texts::Say(texts::Key::CannotOpen, {texts::Quote(in.file), stream.error()}));
    return false;
  }
  if (spool) {
    in.spool = std::make_unique<platform::ScratchFile>();
    if (!in.spool->is_open()) {
      Say(texts::Say(texts::Key::CannotSpool, {in.spool->error()}));
      return false;
    }
  }
  const auto readError = [&] {
    Say(fromStdin ? texts::Say(texts::Key::CannotReadStdin, {stream.error()})
                  : texts::Say(texts::Key::CannotRead, {texts::Quote(in.file), stream.error()}));
    return false;
  };
  std::vector<char> buffer(1 << 20);
  // The first two bytes tell a UTF-16 book.
  std::size_t got = 0;
  for (std::ptrdiff_t n; got < 2 && (n = stream.Read(buffer.data() + got, 2 - got)) != 0;) {
    if (n < 0)
      return readError();
    got += static_cast<std::size_t>(n);
  }
  in.utf16 = textinput::Utf16OrderOf(std::string_view(buffer.data(), got));
  const bool judged = !encoding || in.utf16 != textinput::Utf16Order::None;
  if (!spool && !judged) {
    in.encoding = *encoding;
    return true;
  }
  textinput::EncodingJudge judge(kLongestFieldBookLine);
  std::optional<textinput::Utf16Decoder> decoder;
  if (in.utf16 != textinput::Utf16Order::None)
    decoder.emplace(in.utf16);
  std::string decoded;
  const auto look = [&](std::string_view block, bool last) {
    if (decoder) {
      decoded.clear();
      decoder->Feed(block, decoded);
      if (last)
        decoder->Finish(decoded);
      block = decoded;
    }
    if (judge.Feed(block))
      return true;
    const std::string text =
        LineLabel(in, judge.tooLongLine()) + ": " +
        texts::Say(texts::Key::LineTooLong, {std::to_string(kLongestFieldBookLine)}) + "\n";
    platform::WriteStandardError(text);
    tooLong = true;
    return false;
  };
  for (std::ptrdiff_t n = static_cast<std::ptrdiff_t>(got); n != 0;
       n = stream.Read(buffer.data(), buffer.size())) {
    if (n < 0)
      return readError();
    const std::string_view block(buffer.data(), static_cast<std::size_t>(n));
    if (!look(block, false))
      return false;
    in.size += block.size();
    if (in.spool && !in.spool->Write(block.data(), block.size())) {
      Say(texts::Say(texts::Key::CannotSpool, {in.spool->error()}));
      return false;
    }
  }
  if (!look({}, true))
    return false;
  if (!judged) {
    in.encoding = *encoding;
    return true;
  }
  const auto verdict = judge.Verdict(in.utf16 != textinput::Utf16Order::None);
  switch (verdict.kind) {
  case textinput::EncodingVerdict::Kind::Utf8:
    in.encoding = textinput::Encoding::Utf8;
    // A book in one encoding that the command line names another is read as it says.
    if (encoding && in.utf16 == textinput::Utf16Order::None)
      in.encoding = *encoding;
    return true;
  case textinput::EncodingVerdict::Kind::Cp932:
    in.encoding = encoding.value_or(textinput::Encoding::Cp932);
    return true;
  default:
    SayEncoding(in, verdict);
    return false;
  }
}

// Parses the command line; std::nullopt (with the reason said) when it is wrong.
std::optional<Options> ParseOptions(const std::vector<std::string>& args) {
  Options options;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--append") {
      options.append = true;
    } else if (arg == "-q" || arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--encoding" || arg.starts_with("--encoding=")) {
      std::string value;
      if (arg == "--encoding") {
        if (++i == args.size()) {
          Say(texts::Say(texts::Key::OptionNeedsValue, {arg}));
          return std::nullopt;
        }
        value = args[i];
      } else {
        value = arg.substr(11);
      }
      options.encoding = textinput::EncodingNamed(value);
      if (!options.encoding) {
        Say(texts::Say(texts::Key::BadEncodingOption, {value}));
        return std::nullopt;
      }
    } else if (arg == "--zone" || arg == "-z" || arg.starts_with("--zone=")) {
      std::string value;
      if (arg == "--zone" || arg == "-z") {
        if (++i == args.size()) {
          Say(texts::Say(texts::Key::ZoneNeedsNumber));
          return std::nullopt;
        }
        value = args[i];
      } else {
        value = arg.substr(7);
      }
      int zone = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), zone);
      if (ec != std::errc() || end != value.data() + value.size() || zone < 1 || zone > 19) {
        Say(texts::Say(texts::Key::BadZoneOption, {texts::Quote(value)}));
        return std::nullopt;
      }
      options.zone = zone;
      options.zoneGiven = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      Say(texts::Say(texts::Key::UnknownOption, {texts::Quote(arg)}));
      return std::nullopt;
    } else {
      break;
    }
  }
  if (i == args.size()) {
    Say(texts::Say(texts::Key::UserNameNeeded));
    return std::nullopt;
  }
  options.user = args[i++];
  options.files.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  if (options.files.empty())
    options.files.push_back("-");
  if (const auto why = basMain::UserNameProblem(options.user); !why.empty()) {
    Say(why);
    return std::nullopt;
  }
  return options;
}

// Why the line's X or Y is no number, or empty with `x` and `y` read (metres north and east).
std::string ReadNumbers(const FieldBookLine& line, double& x, double& y) {
  const auto readX = shapefile::ParsePlainDecimal(line.xText);
  if (!readX)
    return texts::Say(texts::Key::NotPlainDecimal, {"X", texts::Quote(line.xText)});
  const auto readY = shapefile::ParsePlainDecimal(line.yText);
  if (!readY)
    return texts::Say(texts::Key::NotPlainDecimal, {"Y", texts::Quote(line.yText)});
  x = *readX;
  y = *readY;
  return {};
}

// Why the line's texts make no point (its name, X or Y), or empty with `x` and `y` read from
// them (metres north and east).
std::string CheckTexts(const FieldBookLine& line, double& x, double& y) {
  if (auto why = basMain::PointNameProblem(std::string(line.name)); !why.empty())
    return why;
  return ReadNumbers(line, x, y);
}

// Why the point of a line whose texts passed CheckTexts cannot be registered, or empty when
// `point` holds it converted.
std::string ConvertLine(const FieldBookLine& line, int zone, double x, double y,
                        SurveyedPoint& point) {
  double B = 0, L = 0, Gamma = 0;
  const auto status = basConvert::SD0_TKXY2BL(x, y, B, L, Gamma, zone);
  if (status != basConvert::ConversionStatus::Converted)
    return texts::Say(texts::Key::NotConverted);
  if (!basConvert::IsOnTheGlobe(B, L))
    return texts::Say(texts::Key::OffTheGlobe);
  point = SurveyedPoint{line.name, line.xText, line.yText, B, L};
  return {};
}

// Why the line's point cannot be registered, or empty when `point` holds it converted (and
// `x`, `y` the plane coordinates read, metres north and east).
std::string CheckLine(const FieldBookLine& line, int zone, SurveyedPoint& point, double& x,
                      double& y) {
  if (auto why = CheckTexts(line, x, y); !why.empty())
    return why;
  return ConvertLine(line, zone, x, y, point);
}

// The widest values of a field book: the values of a numeric field, written with any fixed
// number of decimals, grow no shorter as they grow in size, so the largest positive and the
// most negative stand for all the others. A name's width depends on the table's encoding, so
// the longest in each encoding a table may use is kept.
struct Extremes {
  struct Value {
    double number = 0;
    std::string text;
  };
  Value largestX, smallestX, largestY, smallestY;
  std::string longestCp932Name, longestUtf8Name;
  std::size_t cp932Bytes = 0;

  void Take(const SurveyedPoint& p, double x, double y) {
    if (largestX.text.empty()) { // the first point
      largestX = smallestX = {x, std::string(p.xText)};
      largestY = smallestY = {y, std::string(p.yText)};
    }
    if (x > largestX.number)
      largestX = {x, std::string(p.xText)};
    if (x < smallestX.number)
      smallestX = {x, std::string(p.xText)};
    if (y > largestY.number)
      largestY = {y, std::string(p.yText)};
    if (y < smallestY.number)
      smallestY = {y, std::string(p.yText)};
    if (const std::size_t bytes = Cp932Size(p.name); bytes > cp932Bytes) {
      cp932Bytes = bytes;
      longestCp932Name = p.name;
    }
    if (p.name.size() > longestUtf8Name.size())
      longestUtf8Name = p.name;
  }

  // Two points that together hold every widest value.
  std::array<SurveyedPoint, 2> Widest() const {
    return {SurveyedPoint{longestCp932Name, largestX.text, largestY.text},
            SurveyedPoint{longestUtf8Name, smallestX.text, smallestY.text}};
  }

private:
  static std::size_t Cp932Size(std::string_view name) {
    const auto encoded = platform::Utf8ToCp932(name);
    return encoded ? encoded->size() : SIZE_MAX;
  }
};

// The problems of a book: the first ones in full, and how many more there were, so that a
// book of bad lines costs no more memory than a good one.
class Problems {
public:
  static constexpr std::size_t kShown = 100;

  void Add(std::string text) {
    if (shown_.size() < kShown)
      shown_.push_back(std::move(text));
    else
      ++more_;
  }
  bool empty() const { return shown_.empty(); }
  // Writes them to standard error, the count of those not shown last.
  void Write() const {
    std::string text;
    for (const auto& p : shown_)
      text += p + "\n";
    if (more_ > 0)
      text += "register-points: " + texts::Say(texts::Key::MoreBadLines, {std::to_string(more_)}) +
              "\n";
    platform::WriteStandardError(text);
  }

private:
  std::vector<std::string> shown_;
  std::int64_t more_ = 0;
};

// Where the check found each good point, in book order, kept aside for the registration to
// take instead of converting every point again (beyond 128 KiB of them in a scratch file, so
// that memory does not grow with the book). A scratch file that cannot be had, written or read
// back only means that the points are converted again.
struct Converted {
  double latitude = 0, longitude = 0;
};
using ConvertedAside = platform::ScratchSpool<Converted>;
constexpr std::size_t kConvertedBuffered = std::size_t{1} << 13;

// What the first pass over the book found: nothing per point is kept in memory.
struct FieldBook {
  std::vector<Input> inputs;
  std::int64_t points = 0;
  Extremes extremes;
  Problems problems;
  ConvertedAside converted{kConvertedBuffered};
  std::vector<std::string> ignored; // the columns no field of the layer holds, as said
};

// A line of a field book as read, its texts copied out of the reader's buffer so that it can
// be checked while the lines after it are read.
struct ReadLine {
  FieldBookReader::Result result = FieldBookReader::Result::End;
  std::int64_t number = 0;
  std::string name, xText, yText;
  std::string error;       // why a bad line is no point (for a point: why its numbers are not)
  double x = 0, y = 0;     // a point's plane coordinates, read from its texts
  std::string unconverted; // for a point with good numbers: why it does not convert
  double latitude = 0;     // and where it is when it does (degrees north and east)
  double longitude = 0;
  std::uint64_t bytesRead = 0;                            // of the input, once the line was read
  std::vector<std::pair<std::size_t, std::string>> other; // OtherValues of a point
  std::string otherError;                                 // why they are not
};

// Converts the points of `batch` whose numbers read, all at once (several in the lanes of one
// vector: about a third of the time of one after another, with the same bits).
void ConvertBatch(int zone, std::vector<ReadLine>& batch) {
  std::vector<double> x, y, latitude, longitude, gamma;
  std::vector<std::int32_t> zones;
  std::vector<basConvert::ConversionStatus> status;
  for (const ReadLine& read : batch) {
    if (read.result == FieldBookReader::Result::Point && read.error.empty()) {
      x.push_back(read.x);
      y.push_back(read.y);
    }
  }
  const std::size_t n = x.size();
  zones.assign(n, zone);
  latitude.resize(n);
  longitude.resize(n);
  gamma.resize(n);
  status.resize(n);
  basConvert::SD0_TKXY2BL_Many(x.data(), y.data(), zones.data(), latitude.data(), longitude.data(),
                               gamma.data(), status.data(), n);
  std::size_t i = 0;
  for (ReadLine& read : batch) {
    if (read.result != FieldBookReader::Result::Point || !read.error.empty())
      continue;
    if (status[i] != basConvert::ConversionStatus::Converted)
      read.unconverted = texts::Say(texts::Key::NotConverted);
    else if (!basConvert::IsOnTheGlobe(latitude[i], longitude[i]))
      read.unconverted = texts::Say(texts::Key::OffTheGlobe);
    read.latitude = latitude[i];
    read.longitude = longitude[i];
    ++i;
  }
}

// Reads the next lines of `reader` into `batch`; false after the last (End, TooLong or
// ReadError).
bool ReadLines(FieldBookReader& reader, const InputBytes& bytes,
               const std::vector<Input::OtherColumn>& other, std::vector<ReadLine>& batch) {
  constexpr std::size_t kBatchLines = 4096;
  FieldBookLine line;
  std::string error;
  bool more = true;
  while (more && batch.size() < kBatchLines) {
    const auto result = reader.Next(line, error);
    ReadLine& read = batch.emplace_back();
    read.result = result;
    read.number = line.number;
    read.bytesRead = bytes.read();
    if (result == FieldBookReader::Result::Point) {
      read.name = line.name;
      read.xText = line.xText;
      read.yText = line.yText;
      // The numbers are read here, and the names checked and the points converted (a batch
      // at a time) by the thread that takes the lines: that way the two threads share the
      // work about evenly.
      read.x = line.x;
      read.y = line.y;
      read.otherError = OtherValues(reader, other, read.other);
    } else if (result == FieldBookReader::Result::Bad) {
      read.error = error;
    } else {
      more = false;
    }
  }
  return more;
}

// Runs `onLine` on every line of `in` that is a point or a bad one, with `point`, `x`, `y`
// set and `error` empty for a good point. False when the input cannot be read or holds a
// line too long (said here); `digest` gets every byte read, and `bytesRead` (when given) how
// many were read so far. The lines are read on a second thread while this one checks and
// converts the ones before.
template <typename OnLine>
bool EachLine(Input& in, int zone, Digest& digest, OnLine&& onLine,
              std::uint64_t* bytesRead = nullptr) {
  InputBytes bytes(in, digest);
  if (!bytes.ok()) {
    Say(texts::Say(texts::Key::CannotOpen, {texts::Quote(in.file), bytes.error()}));
    return false;
  }
  textinput::LineReader lines(
      textinput::Utf8Reading([&bytes](char* d, std::size_t n) { return bytes.Read(d, n); },
                             in.utf16),
      kLongestFieldBookLine);
  FieldBookReader reader(lines, in.encoding);
  ReadAhead<ReadLine> ahead(
      [&](std::vector<ReadLine>& batch) { return ReadLines(reader, bytes, in.other, batch); },
      [zone](std::vector<ReadLine>& batch) { ConvertBatch(zone, batch); });
  std::string error;
  SurveyedPoint point;
  double x = 0, y = 0;
  std::vector<shapefile::AttributePair> pairs;
  for (;;) {
    const ReadLine* read = ahead.Next();
    if (read == nullptr) { // the reading thread failed (out of memory)
      Say(texts::Say(texts::Key::CannotRead,
                     {texts::Quote(in.label), texts::Say(texts::Key::Unexpected)}));
      return false;
    }
    const FieldBookLine line{read->number, read->name, read->xText, read->yText};
    switch (read->result) {
    case FieldBookReader::Result::Point:
      x = read->x;
      y = read->y;
      // In the order CheckLine finds them: the name, the numbers, the conversion.
      error = basMain::PointNameProblem(std::string(line.name));
      if (error.empty())
        error = read->error;
      if (error.empty())
        error = read->unconverted;
      if (error.empty())
        error = read->otherError;
      if (error.empty()) {
        OtherPairs(in.other, read->other, pairs);
        point = SurveyedPoint{line.name,      line.xText,      line.yText,
                              read->latitude, read->longitude, pairs};
      }
      break;
    case FieldBookReader::Result::Bad:
      error = read->error;
      break;
    case FieldBookReader::Result::TooLong: {
      const std::string text =
          LineLabel(in, line.number) + ": " +
          texts::Say(texts::Key::LineTooLong, {std::to_string(kLongestFieldBookLine)}) + "\n";
      platform::WriteStandardError(text);
      return false;
    }
    case FieldBookReader::Result::End:
      ahead.Stop(); // the reader is this thread's again
      in.header = reader.header();
      in.columns = reader.columns();
      in.width = reader.width();
      return true;
    case FieldBookReader::Result::ReadError:
      ahead.Stop(); // the input's error is this thread's to read
      Say(in.spool ? texts::Say(texts::Key::CannotReadStdin, {bytes.error()})
                   : texts::Say(texts::Key::CannotRead, {texts::Quote(in.file), bytes.error()}));
      return false;
    }
    if (bytesRead != nullptr)
      *bytesRead = read->bytesRead;
    if (!onLine(line, point, x, y, error))
      return true;
  }
}

// Reads, checks and converts every line, keeping nothing per point. False when an input cannot
// be read or holds a line too long: the run ends then (exit 2).
bool ReadAndCheck(platform::FileSystem& fs, const Options& options, FieldBook& book,
                  Progress& progress) {
  // The conversion's own messages would repeat, once a point, what the line's reason says.
  platform::ScopedMessageSink quiet([](const platform::Message&) {});
  bool sizesKnown = true;
  std::uint64_t total = 0;
  for (const auto& file : options.files) {
    Input in;
    in.file = file;
    in.label = file == "-" ? "<stdin>" : file;
    bool tooLong = false;
    progress.Show(texts::Say(texts::Key::ProgressReading));
    if (!FirstLook(fs, options.encoding, in, tooLong)) {
      progress.Clear();
      return false;
    }
    // A plain file that was not looked at yet: its size is not known.
    sizesKnown = sizesKnown && (in.spool || !options.encoding);
    total += in.size;
    book.inputs.push_back(std::move(in));
  }
  const std::string checking = texts::Say(texts::Key::ProgressChecking);
  std::uint64_t before = 0; // bytes of the inputs already checked
  std::int64_t lines = 0;
  for (Input& in : book.inputs) {
    Digest digest;
    std::uint64_t read = 0;
    const bool ok = EachLine(
        in, options.zone, digest,
        [&](const FieldBookLine& line, const SurveyedPoint& point, double x, double y,
            const std::string& error) {
          if (!error.empty()) {
            book.problems.Add(LineLabel(in, line.number) + ": " + error);
          } else {
            ++book.points;
            book.extremes.Take(point, x, y);
            book.converted.Put({point.latitude, point.longitude});
          }
          ++lines;
          if (sizesKnown && total > 0)
            progress.Update(checking, static_cast<std::int64_t>(before + read),
                            static_cast<std::int64_t>(total));
          else
            progress.Update(checking, lines, 0);
          return true;
        },
        &read);
    if (!ok) {
      progress.Clear();
      return false;
    }
    before += in.size;
    in.digest = digest.value();
  }
  book.converted.Done();
  progress.Clear();
  if (book.problems.empty() && book.points == 0)
    book.problems.Add(texts::Say(texts::Key::NoPoints));
  return true;
}

// Every point of the book in order, made one at a time as it is added, from the inputs read
// again. A book that changed since it was checked gives out: no point of it is registered.
class PointFeed {
public:
  PointFeed(FieldBook& book, int zone, Progress& progress)
      : book_(book), zone_(zone), progress_(progress),
        adding_(texts::Say(texts::Key::ProgressAdding)) {}

  bool Next(SurveyedPoint& point) {
    while (input_ < book_.inputs.size()) {
      if (!Open())
        return Changed();
      FieldBookLine line;
      std::string error;
      for (;;) {
        const auto result = reader_->Next(line, error);
        if (result == FieldBookReader::Result::Point) {
          // The lines were all good when checked: one that is not now is a changed book.
          if (!Point(line, point))
            return Changed();
          ++given_;
          progress_.Update(adding_, given_, book_.points);
          if (given_ == book_.points) {
            // The last point: the rest of the book must be as it was, byte for byte. Reading
            // it moves the lines the point's texts are in, so they are kept aside first.
            lastName_ = point.name;
            lastX_ = point.xText;
            lastY_ = point.yText;
            point.name = lastName_;
            point.xText = lastX_;
            point.yText = lastY_;
            const bool unchanged = RestUnchanged();
            progress_.Show(texts::Say(texts::Key::ProgressWriting));
            return unchanged;
          }
          return true;
        }
        if (result == FieldBookReader::Result::End)
          break;
        return Changed();
      }
      if (digest_.value() != book_.inputs[input_].digest)
        return Changed();
      Close();
      ++input_;
    }
    return Changed(); // fewer points than were checked
  }

  /// True when the book was found to have changed since it was checked.
  bool changed() const noexcept { return changed_; }

private:
  bool Open() {
    if (reader_)
      return true;
    bytes_.emplace(book_.inputs[input_], digest_);
    if (!bytes_->ok())
      return false;
    lines_.emplace(
        textinput::Utf8Reading([this](char* d, std::size_t n) { return bytes_->Read(d, n); },
                               book_.inputs[input_].utf16),
        kLongestFieldBookLine);
    reader_.emplace(*lines_, book_.inputs[input_].encoding);
    return true;
  }
  void Close() {
    reader_.reset();
    lines_.reset();
    bytes_.reset();
    digest_ = Digest();
  }
  bool Changed() {
    changed_ = true;
    return false;
  }
  // The point of a line that was good when checked, with where the check found it (converted
  // again when that was not kept). False when the line is no good point now. A line whose
  // numbers changed but still read is found out by the digest of its input.
  bool Point(const FieldBookLine& line, SurveyedPoint& point) {
    const auto& other = book_.inputs[input_].other;
    if (!OtherValues(*reader_, other, otherValues_).empty())
      return false;
    OtherPairs(other, otherValues_, otherPairs_);
    if (!PointOnly(line, point))
      return false;
    point.other = otherPairs_;
    return true;
  }
  bool PointOnly(const FieldBookLine& line, SurveyedPoint& point) {
    double x = 0, y = 0;
    if (book_.converted.failed())
      return CheckLine(line, zone_, point, x, y).empty();
    if (!CheckTexts(line, x, y).empty())
      return false;
    Converted where;
    if (!book_.converted.Take(where))
      return book_.converted.failed() && CheckLine(line, zone_, point, x, y).empty();
    point = SurveyedPoint{line.name, line.xText, line.yText, where.latitude, where.longitude};
    return true;
  }
  // Reads what is left of every input, and true when each held what the check read.
  bool RestUnchanged() {
    FieldBookLine line;
    std::string error;
    for (; input_ < book_.inputs.size(); ++input_) {
      if (!Open())
        return Changed();
      for (;;) {
        const auto result = reader_->Next(line, error);
        if (result == FieldBookReader::Result::End)
          break;
        if (result != FieldBookReader::Result::Point && result != FieldBookReader::Result::Bad)
          return Changed();
        // Another point after the last one checked: the book has changed.
        if (result == FieldBookReader::Result::Point)
          return Changed();
      }
      if (digest_.value() != book_.inputs[input_].digest)
        return Changed();
      Close();
    }
    return true;
  }

  FieldBook& book_;
  int zone_;
  Progress& progress_;
  std::string adding_;
  std::size_t input_ = 0;
  std::int64_t given_ = 0;
  std::string lastName_, lastX_, lastY_;
  // The other values of the point given last: copies, so reading on does not move them.
  std::vector<std::pair<std::size_t, std::string>> otherValues_;
  std::vector<shapefile::AttributePair> otherPairs_;
  bool changed_ = false;
  Digest digest_;
  std::optional<InputBytes> bytes_;
  std::optional<textinput::LineReader> lines_;
  std::optional<FieldBookReader> reader_;
};

// The lines whose values do not fit the fields of `base`, as FILE:LINE: reason.
void ReportWhatDoesNotFit(FieldBook& book, const Options& options, const TemplateLayer& base,
                          Problems& problems) {
  platform::ScopedMessageSink quiet([](const platform::Message&) {});
  std::string why;
  for (Input& in : book.inputs) {
    Digest digest;
    EachLine(in, options.zone, digest,
             [&](const FieldBookLine& line, const SurveyedPoint& point, double, double,
                 const std::string& error) {
               if (!error.empty())
                 problems.Add(LineLabel(in, line.number) + ": " + error); // another column's
               else if (!ValuesFit(base, point, options.user, why))
                 problems.Add(LineLabel(in, line.number) + ": " + why);
               return true;
             });
  }
}

// Whether every value of the book fits its field of `base`; when not, the reasons are in
// `problems`.
bool BookFits(FieldBook& book, const Options& options, const TemplateLayer& base,
              Problems& problems) {
  problems = Problems();
  std::string why;
  if (!base.Fits(FieldValue{"USER", options.user}, why)) {
    problems.Add(why);
    return false;
  }
  // The columns the layer has fields for: the values in them are checked line by line.
  bool other = false;
  book.ignored.clear();
  for (Input& in : book.inputs) {
    in.other.clear();
    const std::size_t columns = std::max(in.width, in.header.size());
    for (std::size_t i = 0; i < columns; ++i) {
      if (i == in.columns.name || i == in.columns.x || i == in.columns.y)
        continue;
      const std::string name = i < in.header.size() ? in.header[i] : std::string();
      if (const auto field = name.empty() ? std::nullopt : base.OtherField(name)) {
        in.other.push_back({i, field->name, field->numeric});
        other = true;
      } else {
        const std::string said = name.empty() ? std::to_string(i + 1) : texts::Quote(name);
        if (std::find(book.ignored.begin(), book.ignored.end(), said) == book.ignored.end())
          book.ignored.push_back(said);
      }
    }
  }
  if (other) {
    ReportWhatDoesNotFit(book, options, base, problems);
    return problems.empty();
  }
  // The widest values stand for all; only when one of them does not fit are the lines named.
  for (const auto& widest : book.extremes.Widest()) {
    if (!ValuesFit(base, widest, options.user, why)) {
      ReportWhatDoesNotFit(book, options, base, problems);
      return problems.empty();
    }
  }
  return true;
}

int Run(platform::FileSystem& fs, const std::string& programFolder,
        const std::vector<std::string>& args) {
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    const std::string zone =
        texts::Say(texts::Key::ZoneInForceLine, {DescribeZoneInForce(fs, programFolder)});
    const std::string help =
        texts::Say(texts::Key::RegisterPointsHelp,
                   {kHelpXNames, kHelpYNames, kHelpNameNames, kHelpOtherField});
    std::fputs((help + "\n" + zone + "\n").c_str(), stdout);
    return std::fflush(stdout) == 0 ? kRegistered : kNotRegistered;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("register-points %s\n", std::string(Version()).c_str());
    return std::fflush(stdout) == 0 ? kRegistered : kNotRegistered;
  }
  auto options = ParseOptions(args);
  if (!options) {
    const std::string usage = texts::Say(texts::Key::Usage, {kUsage}) + "\n" +
                              texts::Say(texts::Key::SeeHelp, {"register-points"}) + "\n";
    platform::WriteStandardError(usage);
    return kBadInput;
  }

  std::string why;
  const std::string root = Workspace::Locate(fs, programFolder, why);
  if (root.empty()) {
    Say(texts::Say(texts::Key::NothingRegistered, {why}));
    return kNotRegistered;
  }
  if (ZoneInForce setting; !options->zoneGiven) {
    if (!FindZone(fs, root, setting, why)) {
      Say(texts::Say(texts::Key::NothingRegistered, {why}));
      return kNotRegistered;
    }
    options->zone = setting.zone;
  }

  // Every line is read, checked and converted before the user's layer is touched.
  Progress progress(!options->quiet && platform::StandardErrorIsTerminal(), "register-points");
  FieldBook book;
  if (!ReadAndCheck(fs, *options, book, progress))
    return kBadInput;

  Workspace workspace(fs, root);
  Registrar registrar(workspace, options->user, options->append);
  auto& problems = book.problems;
  if (problems.empty()) {
    Problems misfits;
    const auto fits = [&](const TemplateLayer& base) {
      return BookFits(book, *options, base, misfits);
    };
    switch (registrar.Prepare(fits, why)) {
    case Outcome::Registered:
      break;
    case Outcome::DoesNotFit:
      problems = std::move(misfits);
      break;
    case Outcome::NotRegistered:
      if (!why.empty())
        Say(texts::Say(texts::Key::NothingRegistered, {why}));
      return kNotRegistered;
    }
  }
  if (!problems.empty()) {
    problems.Write();
    Say(texts::Say(texts::Key::NothingRegisteredAlone));
    return kBadInput;
  }

  // The book is read and converted again on a second thread while the layer is written.
  PointFeed feed(book, options->zone, progress);
  PointsAhead ahead([&](SurveyedPoint& p) { return feed.Next(p); }, book.points);
  const auto next = [&](SurveyedPoint& p) { return ahead.Next(p); };
  const Outcome outcome = registrar.Register(book.points, next, why);
  ahead.Stop(); // the feed and the progress line are this thread's again
  if (outcome != Outcome::Registered) {
    if (feed.changed())
      why = texts::Say(texts::Key::BookChanged);
    progress.Clear();
    if (!why.empty())
      Say(texts::Say(texts::Key::NothingRegistered, {why}));
    return kNotRegistered;
  }
  progress.Clear();
  if (!options->quiet && !book.ignored.empty()) {
    std::string names;
    for (const auto& name : book.ignored)
      names += (names.empty() ? "" : ", ") + name;
    Say(texts::Say(texts::Key::ColumnsIgnored, {names}));
  }
  if (progress.shown())
    Say(texts::Say(texts::Key::Summary,
                   {std::to_string(book.points), options->user, workspace.UserFolder()}));
  return kRegistered;
}

} // namespace

int RegisterPointsMain(platform::FileSystem& fs, const std::string& programFolder,
                       const std::vector<std::string>& args) noexcept {
  try {
    return Run(fs, programFolder, args);
  } catch (...) {
    Say(texts::Say(texts::Key::NothingRegistered, {texts::Say(texts::Key::Unexpected)}));
    return kNotRegistered;
  }
}

} // namespace registration
