// atomic3 FOLDER FILE...: the least a program must do to replace the copies of FILEs in FOLDER
// all together or not at all, and durably: each new copy made beside its target and flushed;
// a journal naming them written and flushed, then the folder flushed (the journal and the new
// copies are now there for a recovery to finish the job); the renames, and the journal removed;
// the folder flushed once more. Six flushes for three files. The peer of a registration on the
// shipped template, which replaces three files all or nothing too.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0)
      return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool CopyFlushed(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0)
    return false;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  std::vector<char> buffer(1 << 16);
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (!WriteAll(out, buffer.data(), static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  ok = ok && ::fsync(out) == 0;
  ok = ::close(out) == 0 && ok;
  ::close(in);
  return ok;
}

bool FlushFolder(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool ok = dir >= 0 && ::fsync(dir) == 0;
  if (dir >= 0)
    ::close(dir);
  return ok;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: atomic3 FOLDER FILE...\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<std::string> targets;
  std::string journal;
  for (int i = 2; i < argc; ++i) {
    std::string name = argv[i];
    name = name.substr(name.rfind('/') + 1);
    targets.push_back(folder + "/" + name);
    if (!CopyFlushed(argv[i], targets.back() + ".new"))
      return 1;
    journal += name + "\n";
  }
  const std::string journalPath = folder + "/journal";
  const int j = ::open(journalPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (j < 0)
    return 1;
  bool ok = WriteAll(j, journal.data(), journal.size()) && ::fsync(j) == 0;
  ok = ::close(j) == 0 && ok;
  if (!ok || !FlushFolder(folder))
    return 1;
  for (const std::string& target : targets) {
    if (::rename((target + ".new").c_str(), target.c_str()) != 0)
      return 1;
  }
  if (::unlink(journalPath.c_str()) != 0)
    return 1;
  return FlushFolder(folder) ? 0 : 1;
}
