#pragma once
// Items made on a second thread, a batch at a time, while the caller works on the ones before:
// reading a field book and converting its points are spread over two cores.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace registration {

template <typename Item> class ReadAhead {
public:
  /// `fill` appends the next items to the (empty) batch it is given and returns false once no
  /// more follow. It runs on a thread of its own, which starts with the first call of Next
  /// (or, when no thread can be started, in Next itself); nothing else may use what it uses
  /// until Stop. An exception from it ends the items, and failed() says so.
  /// `take`, when given, runs on the caller's thread on each batch before its first item is
  /// given: work that is cheaper done for a whole batch at once.
  explicit ReadAhead(std::function<bool(std::vector<Item>&)> fill,
                     std::function<void(std::vector<Item>&)> take = {})
      : fill_(std::move(fill)), take_(std::move(take)) {}
  ~ReadAhead() { Stop(); }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  /// The next item, valid until the next call; nullptr once every item was given.
  Item* Next() {
    if (!started_)
      Start();
    while (served_ == current_.size()) {
      current_.clear();
      served_ = 0;
      if (direct_) {
        if (done_ || !FillOne(current_))
          done_ = true;
        if (current_.empty())
          return nullptr;
        if (take_)
          take_(current_);
        continue;
      }
      std::unique_lock lock(mutex_);
      spare_.push_back(std::move(current_));
      current_ = {};
      changed_.notify_all();
      changed_.wait(lock, [this] { return !ready_.empty() || done_; });
      if (ready_.empty())
        return nullptr;
      current_ = std::move(ready_.front());
      ready_.pop_front();
      lock.unlock();
      if (take_)
        take_(current_);
    }
    return &current_[served_++];
  }

  /// True when `fill` ended the items by throwing.
  bool failed() const noexcept { return failed_; }

  /// Stops the thread and waits for it: afterwards whatever `fill` uses is the caller's again.
  void Stop() noexcept {
    if (!thread_.joinable())
      return;
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

private:
  // Batches made ahead: the thread waits when the caller is this far behind.
  static constexpr std::size_t kBatchesAhead = 3;

  void Start() {
    started_ = true;
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (...) {
      direct_ = true;
    }
  }

  // False when no more items follow the ones put in `batch`.
  bool FillOne(std::vector<Item>& batch) noexcept {
    try {
      return fill_(batch);
    } catch (...) {
      failed_ = true;
      return false;
    }
  }

  void Run() noexcept {
    bool more = true;
    while (more) {
      std::vector<Item> batch;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return stop_ || ready_.size() < kBatchesAhead; });
        if (stop_)
          break;
        if (!spare_.empty()) {
          batch = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      batch.clear();
      more = FillOne(batch);
      std::lock_guard lock(mutex_);
      ready_.push_back(std::move(batch));
      changed_.notify_all();
    }
    std::lock_guard lock(mutex_);
    done_ = true;
    changed_.notify_all();
  }

  std::function<bool(std::vector<Item>&)> fill_;
  std::function<void(std::vector<Item>&)> take_;
  std::thread thread_;
  bool started_ = false;
  bool direct_ = false;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<Item>> ready_; // made, in order, not yet given
  std::vector<std::vector<Item>> spare_;
  bool done_ = false; // no batch follows those in ready_
  bool stop_ = false;
  bool failed_ = false;

  std::vector<Item> current_;
  std::size_t served_ = 0; // items of current_ given
};

} // namespace registration
