// An attacker in the group of a shared workspace: swaps the folders a registration works in
// (the user's folder, its Temp/, Temp/staged and Temp/replaced) with symbolic links to another
// folder, for a moment each, at random instants, until told to stop (SIGTERM or SIGINT); then
// puts every folder back where it was and exits 0.
//
// usage: swap_folders WORKSPACE USER TARGET SEED
//   TARGET  the folder the links point to (the run must never reach it)
//   SEED    of the random instants, so that a failure can be replayed
//
// Each swap is one renameat2(RENAME_EXCHANGE) of the folder's name and a link's name kept in
// WORKSPACE/.attacker/, so the folder is never missing: at every instant its name holds either
// the folder or the link. A second exchange puts it back. Prints how many swaps it made.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

volatile sig_atomic_t stop = 0;

void on_signal(int sig) {
  (void)sig;
  stop = 1;
}

unsigned long long state;

unsigned next_random(unsigned bound) {
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  return static_cast<unsigned>((state >> 33) % bound);
}

void pause_micro(unsigned us) {
  struct timespec t = {static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
  while (nanosleep(&t, &t) != 0 && errno == EINTR && !stop) {
  }
}

// Makes `link` a symbolic link to `target`. What the victim left there (an exchange moves one of
// its folders here when it made a new one meanwhile) is moved aside, never deleted.
int fresh_link(const std::string& link, const std::string& target, const std::string& aside,
               unsigned& kept) {
  struct stat st;
  if (lstat(link.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode))
      return 0;
    const std::string name = aside + "/kept-" + std::to_string(kept++);
    if (rename(link.c_str(), name.c_str()) != 0)
      return -1;
  }
  return symlink(target.c_str(), link.c_str());
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: swap_folders WORKSPACE USER TARGET SEED\n");
    return 2;
  }
  const std::string workspace = argv[1];
  const std::string user = argv[2];
  const std::string target = argv[3];
  state = std::strtoull(argv[4], nullptr, 10) * 2654435761ull + 1;

  const std::string attacker = workspace + "/.attacker";
  mkdir(attacker.c_str(), 0775);

  constexpr int kFolders = 4;
  const std::string folder[kFolders] = {workspace + "/" + user, workspace + "/" + user + "/Temp",
                                        workspace + "/" + user + "/Temp/staged",
                                        workspace + "/" + user + "/Temp/replaced"};
  std::string link[kFolders];
  for (int i = 0; i < kFolders; ++i)
    link[i] = attacker + "/link-" + std::to_string(i);

  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);

  unsigned swaps = 0, kept = 0;
  while (!stop) {
    pause_micro(next_random(3000));
    const int i = static_cast<int>(next_random(kFolders));
    if (fresh_link(link[i], target, attacker, kept) != 0)
      continue;
    if (renameat2(AT_FDCWD, folder[i].c_str(), AT_FDCWD, link[i].c_str(), RENAME_EXCHANGE) != 0)
      continue; // not there now (staged/ and replaced/ come and go)
    ++swaps;
    // Held for a moment, then put back whatever happens meanwhile; the signal waits.
    pause_micro(next_random(2000));
    while (renameat2(AT_FDCWD, folder[i].c_str(), AT_FDCWD, link[i].c_str(), RENAME_EXCHANGE) !=
           0) {
      if (errno != ENOENT) {
        perror("swap_folders: cannot put a folder back");
        return 1;
      }
      // The victim removed the link at the folder's name (it removes links it finds there):
      // the folder goes back to its name.
      if (rename(link[i].c_str(), folder[i].c_str()) == 0)
        break;
      perror("swap_folders: cannot put a folder back");
      return 1;
    }
  }
  printf("%u\n", swaps);
  return 0;
}
