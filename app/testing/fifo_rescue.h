#pragma once
// A FIFO in a test's folder, with a way out for whoever would wait in its
// open forever: after a grace period a side thread keeps opening the write
// end (which succeeds only while a reader waits), then the read end (which
// frees a waiting writer, whose bytes or open end it then finds), so the
// test ends with a failure instead of hanging. A test asserts that the
// rescue was never needed.

#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbilune::app::testing {

class FifoRescue {
 public:
  explicit FifoRescue(const QString& path, std::chrono::milliseconds grace = std::chrono::seconds(3))
      : path_(QFile::encodeName(path)) {
    made_ = ::mkfifo(path_.constData(), 0600) == 0;
    thread_ = std::thread([this, grace] { watch(grace); });
  }
  ~FifoRescue() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  FifoRescue(const FifoRescue&) = delete;
  FifoRescue& operator=(const FifoRescue&) = delete;

  bool made() const { return made_; }
  // Someone was still waiting in the FIFO's open after the grace period.
  bool rescued() const { return rescued_; }

 private:
  void watch(std::chrono::milliseconds grace) {
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, grace, [this] { return stop_; })) return;
    while (!wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stop_; })) {
      const int writer = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) {
        rescued_ = true;
        ::close(writer);
      }
      const int reader = ::open(path_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (reader < 0) continue;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      char byte = 0;
      // Bytes, or no bytes yet from a writer that holds its end: someone waited.
      const ssize_t n = ::read(reader, &byte, 1);
      if (n > 0 || (n < 0 && errno == EAGAIN)) rescued_ = true;
      ::close(reader);
    }
  }

  QByteArray path_;
  bool made_ = false;
  std::atomic<bool> rescued_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace orbilune::app::testing
