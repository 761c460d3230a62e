// durable_copy [--clone] FOLDER FILE...: the least a program must do to leave copies of FILEs in
// FOLDER that survive a power cut: copy each to a temporary name, flush it, rename it into
// place, then flush the folder. The peer of a registration on the empty template, which must do
// as much. With --clone each copy is a clone sharing the file's blocks (FICLONE, as
// cp --reflink=always makes it): the floor on a copy-on-write volume.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool CopyBytes(int in, int out) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n <= 0)
      return n == 0;
    if (::write(out, buffer.data(), static_cast<size_t>(n)) != n)
      return false;
  }
}

bool CopyFlushed(const std::string& from, const std::string& to, bool clone) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0)
    return false;
  const std::string temp = to + ".tmp";
  const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = clone ? ::ioctl(out, FICLONE, in) == 0 : CopyBytes(in, out);
  if (!ok && clone)
    std::fprintf(stderr, "durable_copy: cannot clone %s: %s\n", from.c_str(), std::strerror(errno));
  ok = ok && ::fsync(out) == 0;
  ::close(out);
  ::close(in);
  return ok && ::rename(temp.c_str(), to.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
  int first = 1;
  const bool clone = argc > 1 && std::strcmp(argv[1], "--clone") == 0;
  if (clone)
    ++first;
  if (argc < first + 2) {
    std::fprintf(stderr, "usage: durable_copy [--clone] FOLDER FILE...\n");
    return 2;
  }
  const std::string folder = argv[first];
  for (int i = first + 1; i < argc; ++i) {
    std::string name = argv[i];
    name = name.substr(name.rfind('/') + 1);
    if (!CopyFlushed(argv[i], folder + "/" + name, clone))
      return 1;
  }
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool ok = dir >= 0 && ::fsync(dir) == 0;
  if (dir >= 0)
    ::close(dir);
  return ok ? 0 : 1;
}
