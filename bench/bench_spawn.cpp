// bench_spawn RUNS @LABEL CMD ARG... [@@ CMD ARG...] @LABEL ...
//
// Runs each labelled group of commands RUNS times, the groups taking turns (A B A B ...) so that
// drift of a shared machine hits them alike, after one unmeasured warm-up round. A group's
// commands run one after the other; one sample is the wall time from the first start to the last
// exit, and the peak resident set of its largest process. Inside a command, "@<FILE" and
// "@>FILE" redirect its standard input and output.
//
// Prints one line per group: LABEL MEDIAN_SECONDS MIN_SECONDS PEAK_RSS_KIB (the largest over all
// runs). Exits 1 as soon as a command fails, since timing a failure would mean nothing.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Command {
  std::vector<std::string> args;
  std::string input;
  std::string output;
};

struct Group {
  std::string label;
  std::vector<Command> commands;
  std::vector<double> seconds;
  long peakKib = 0;
};

// Starts `c` and waits for it; false when it could not start or did not exit with 0.
bool Run(const Command& c, long& maxRssKib) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!c.input.empty())
    posix_spawn_file_actions_addopen(&actions, 0, c.input.c_str(), O_RDONLY, 0);
  if (!c.output.empty())
    posix_spawn_file_actions_addopen(&actions, 1, c.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  std::vector<char*> argv;
  for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) {
    std::fprintf(stderr, "bench_spawn: cannot start %s\n", argv[0]);
    return false;
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  maxRssKib = std::max(maxRssKib, usage.ru_maxrss);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_spawn: %s failed (status %d)\n", argv[0], status);
    return false;
  }
  return true;
}

bool RunGroup(Group& g, bool record) {
  long rss = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const auto& c : g.commands)
    if (!Run(c, rss)) return false;
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (record) {
    g.seconds.push_back(elapsed.count());
    g.peakKib = std::max(g.peakKib, rss);
  }
  return true;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 0;
  std::vector<Group> groups;
  for (int i = 2; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.size() > 1 && word[0] == '@' && word[1] != '@' && word[1] != '<' && word[1] != '>') {
      groups.push_back({word.substr(1), {Command{}}, {}, 0});
    } else if (groups.empty()) {
      break;
    } else if (word == "@@") {
      groups.back().commands.push_back({});
    } else if (word.rfind("@<", 0) == 0) {
      groups.back().commands.back().input = word.substr(2);
    } else if (word.rfind("@>", 0) == 0) {
      groups.back().commands.back().output = word.substr(2);
    } else {
      groups.back().commands.back().args.push_back(word);
    }
  }
  bool wellFormed = runs > 0 && !groups.empty();
  for (const auto& g : groups)
    for (const auto& c : g.commands) wellFormed = wellFormed && !c.args.empty();
  if (!wellFormed) {
    std::fprintf(stderr, "usage: bench_spawn RUNS @LABEL CMD ARG... [@@ CMD ARG...] ...\n");
    return 2;
  }

  for (int round = 0; round <= runs; ++round)
    for (auto& g : groups)
      if (!RunGroup(g, round > 0)) return 1;

  for (const auto& g : groups) {
    std::printf("%s %.6f %.6f %ld\n", g.label.c_str(), Median(g.seconds),
                *std::min_element(g.seconds.begin(), g.seconds.end()), g.peakKib);
  }
  return 0;
}
