// make-template FOLDER: writes the empty template point layer that register-point starts every
// user's layer from: point.shp, point.shx, point.dbf, point.prj and point.cpg. The output is the
// same on every run (the table's date is fixed), so the committed NewData/ can be checked
// against it.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/Version.h"
#include "platform/FileSystem.h"
#include "shapefile/clsMainFileHeader.h"

namespace {

struct FieldSpec {
  const char* name;
  char type;
  std::uint8_t length;
  std::uint8_t decimals;
};

// ID first: the table numbers it itself.
constexpr FieldSpec kFields[] = {
    {"ID", 'N', 10, 0}, {"TENNAME", 'C', 40, 0}, {"X", 'N', 14, 3},
    {"Y", 'N', 14, 3},  {"USER", 'C', 40, 0},
};

constexpr std::uint8_t kCodePage932 = 0x13;         // dBASE language driver id
constexpr std::uint8_t kFixedDate[3] = {126, 1, 1}; // 2026-01-01, years counted from 1900

// Geographic JGD2011 on GRS 1980, in degrees, as ESRI software writes it.
constexpr const char* kProjection =
    "GEOGCS[\"GCS_JGD_2011\",DATUM[\"D_JGD_2011\",SPHEROID[\"GRS_1980\",6378137.0,"
    "298.257222101]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

std::vector<std::uint8_t> EmptyPointHeader() {
  clsMainFileHeader h;
  h.FileCode = 9994;
  h.FileLength = clsMainFileHeader::kWords;
  h.Version = 1000;
  h.ShapeType = 1;
  const auto bytes = h.Encode();
  return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> EmptyTable() {
  const std::size_t fieldCount = std::size(kFields);
  const auto headerLength = static_cast<std::uint16_t>(32 + 32 * fieldCount + 1);
  std::uint16_t recordLength = 1;
  for (const auto& f : kFields)
    recordLength = static_cast<std::uint16_t>(recordLength + f.length);

  std::vector<std::uint8_t> out(headerLength + 1, 0);
  out[0] = 0x03; // dBASE table without memo
  std::memcpy(&out[1], kFixedDate, 3);
  // bytes 4-7: no records
  std::memcpy(&out[8], &headerLength, 2);
  std::memcpy(&out[10], &recordLength, 2);
  out[29] = kCodePage932;
  std::uint8_t* d = &out[32];
  for (const auto& f : kFields) {
    std::memcpy(d, f.name, std::strlen(f.name));
    d[11] = static_cast<std::uint8_t>(f.type);
    d[16] = f.length;
    d[17] = f.decimals;
    d += 32;
  }
  out[headerLength - 1] = 0x0D; // end of the field descriptors
  out[headerLength] = 0x1A;     // end of file
  return out;
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

} // namespace

constexpr const char* kUsage = "usage: make-template FOLDER\n"
                               "Try 'make-template --help' for more information.\n";

constexpr const char* kHelp =
    "usage: make-template FOLDER\n"
    "\n"
    "Writes the empty template point layer that register-point and register-points start\n"
    "every user's layer from: point.shp, point.shx, point.dbf, point.prj and point.cpg, in\n"
    "FOLDER (which must exist). The output is the same on every run.\n"
    "\n"
    "Options:\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Exit status: 0 written; 1 a file could not be written; 2 the command line is wrong.\n";

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kHelp, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("make-template %s\n", std::string(registration::Version()).c_str());
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // "--" lets a folder whose name starts with "-" through; any other such word is an option
  // this program does not have, never a folder to write into.
  const bool marked = !args.empty() && args[0] == "--";
  const std::size_t at = marked ? 1 : 0;
  if (args.size() != at + 1 || args[at].empty() || (!marked && args[at][0] == '-')) {
    if (args.size() == at + 1 && !marked && args[at].size() > 1 && args[at][0] == '-')
      std::fprintf(stderr, "make-template: unknown option %s\n", args[at].c_str());
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string folder = args[at] + "/";
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> files = {
      {"point.shp", EmptyPointHeader()}, {"point.shx", EmptyPointHeader()},
      {"point.dbf", EmptyTable()},       {"point.prj", Bytes(kProjection)},
      {"point.cpg", Bytes("932")},
  };
  for (const auto& [name, bytes] : files) {
    if (!platform::Files().WriteWholeFile(folder + name, bytes)) {
      std::fprintf(stderr, "make-template: cannot write %s%s\n", folder.c_str(), name);
      return 1;
    }
  }
  return 0;
}
