/*
 * Builds each log line as JSON text in a LogEvent and hands the finished line to a LogSink that
 * copies of a logger share. Without a writer thread, write() puts the line out on the caller's
 * thread; after startWriter() it only queues it, and run() takes the whole queue and writes it in
 * one piece. queueMu guards the queue and its counters, mu the outputs, and no method holds both
 * at once. openFile() and closeFile() wait for the queue first, so lines queued before the call
 * still reach the old file.
 */
#include "pkg/platform/logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "pkg/platform/float_text.h"
#include "pkg/platform/json_escape.h"
#include "pkg/platform/os_error.h"
#include "pkg/platform/text.h"

namespace orbilune::platform {

std::string_view levelName(Level l) {
  switch (l) {
    case Level::Trace: return "trace";
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warn: return "warn";
    case Level::Error: return "error";
    case Level::Fatal: return "fatal";
  }
  return "info";
}

Level minLevelFor(std::string_view configuredLevel) {
  return configuredLevel == "debug" ? Level::Debug : Level::Trace;
}

// ---- LogSink ----

struct LogSink::Impl {
  std::atomic<Level> minLevel;
  std::mutex mu;  // guards out, file and every write to them
  std::FILE* out;
  std::FILE* file = nullptr;

  // The writer's queue: lines appended under queueMu, taken whole by the
  // writer, which writes them under mu.
  std::mutex queueMu;
  std::condition_variable queued;   // lines arrived, or stop
  std::condition_variable drained;  // the writer wrote what it took
  std::string pending;
  uint64_t appended = 0;  // batches appended, and written, in queueMu
  uint64_t written = 0;
  bool stop = false;
  bool idle = false;  // the writer waits on queued: only then is it woken
  std::thread writer;

  // A sink whose outputs stall holds this much before a logging thread waits.
  static constexpr std::size_t kMaxPending = std::size_t{8} << 20;

  // text must end on a whole line: mu is held over both outputs, so batches and direct writes from
  // different threads never mix within a line.
  void writeOut(std::string_view text) {
    std::lock_guard lk(mu);
    for (std::FILE* f : {out, file}) {
      if (!f) continue;
      std::fwrite(text.data(), 1, text.size(), f);
      std::fflush(f);
    }
  }

  void run() {
    std::string batch;
    std::unique_lock lk(queueMu);
    for (;;) {
      idle = true;
      queued.wait(lk, [&] { return stop || !pending.empty(); });
      idle = false;
      // A stop with text still queued does not end the loop: that text is written first, and a
      // later pass finds the queue empty and returns.
      if (pending.empty()) return;
      batch.swap(pending);
      // Each queued write() adds one to appended. With 3 taken here and 2 more added during the
      // write, written becomes 3 while appended is 5, and a waitWritten() that began at 5 waits
      // for the next batch.
      const uint64_t upTo = appended;
      lk.unlock();
      writeOut(batch);
      batch.clear();
      lk.lock();
      written = upTo;
      // The lock stays held into the next swap, so a write() blocked on a full queue wakes to an
      // emptied one.
      drained.notify_all();
    }
  }

  // Returns once every line queued before the call is written.
  void waitWritten() {
    std::unique_lock lk(queueMu);
    if (!writer.joinable()) return;
    const uint64_t upTo = appended;
    drained.wait(lk, [&] { return written >= upTo; });
  }

  void stopWriter() {
    {
      std::lock_guard lk(queueMu);
      if (!writer.joinable()) return;
      stop = true;
    }
    // The lock is released before the join because run() needs it to finish.
    queued.notify_one();
    writer.join();
  }
};

LogSink::LogSink(std::FILE* out, Level minLevel) : impl_(std::make_unique<Impl>()) {
  impl_->minLevel = minLevel;
  impl_->out = out;
}

LogSink::~LogSink() {
  // The writer goes first: it drains the queue while the file is still open.
  impl_->stopWriter();
  closeFile();
}

void LogSink::startWriter() {
  std::lock_guard lk(impl_->queueMu);
  if (impl_->writer.joinable()) return;
  impl_->writer = std::thread([impl = impl_.get()] { impl->run(); });
}

Result<void> LogSink::openFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return fail(osError("open", path, errno));
  std::FILE* f = ::fdopen(fd, "a");
  if (!f) {
    const int err = errno;
    ::close(fd);
    return fail(osError("open", path, err));
  }
  impl_->waitWritten();
  std::FILE* old;
  {
    std::lock_guard lk(impl_->mu);
    old = impl_->file;
    impl_->file = f;
  }
  if (old) std::fclose(old);
  return {};
}

void LogSink::closeFile() {
  impl_->waitWritten();
  std::FILE* f;
  {
    std::lock_guard lk(impl_->mu);
    f = impl_->file;
    impl_->file = nullptr;
  }
  if (f) std::fclose(f);
}

void LogSink::setMinLevel(Level l) { impl_->minLevel = l; }
Level LogSink::minLevel() const { return impl_->minLevel; }

void LogSink::write(std::string_view line) {
  {
    std::unique_lock lk(impl_->queueMu);
    if (impl_->writer.joinable() && !impl_->stop) {
      // The size is checked before the append, so one line can carry pending past the limit, and a
      // line longer than the limit is still accepted.
      impl_->drained.wait(lk, [&] { return impl_->pending.size() < Impl::kMaxPending; });
      // Only the first write() after the writer goes idle finds true and wakes it; the ones after
      // it just add to the batch.
      const bool wake = std::exchange(impl_->idle, false);
      impl_->pending.append(line);
      impl_->pending.push_back('\n');
      ++impl_->appended;
      lk.unlock();
      if (wake) impl_->queued.notify_one();
      return;
    }
  }
  std::string whole;
  whole.reserve(line.size() + 1);
  whole.append(line);
  whole.push_back('\n');
  impl_->writeOut(whole);
}

void LogSink::flush() {
  impl_->waitWritten();
  std::lock_guard lk(impl_->mu);
  if (impl_->out) std::fflush(impl_->out);
  if (impl_->file) std::fflush(impl_->file);
}

// ---- LogEvent ----

namespace {

// The comma is unconditional because the level, or an earlier field, already stands before it.
void appendKey(std::string& buf, std::string_view key) {
  buf.push_back(',');
  appendJsonString(buf, key);
  buf.push_back(':');
}

}  // namespace

// The context text is copied here and its pointer not kept, so the event may outlive the logger
// that made it. The buffer stays an open object until msg() adds the closing brace.
LogEvent::LogEvent(std::shared_ptr<LogSink> sink, Level level, const std::string* contextFields)
    : sink_(std::move(sink)), level_(level), enabled_(sink_ && level >= sink_->minLevel()) {
  if (!enabled_) return;
  buf_.reserve(256);
  buf_ += "{\"level\":\"";
  buf_ += levelName(level);
  buf_ += '"';
  if (contextFields) buf_ += *contextFields;
}

LogEvent::LogEvent(LogEvent&& other) noexcept
    : sink_(std::move(other.sink_)),
      level_(other.level_),
      enabled_(std::exchange(other.enabled_, false)),
      buf_(std::move(other.buf_)) {}

// An event that never got msg() writes nothing.
LogEvent::~LogEvent() = default;

LogEvent& LogEvent::str(std::string_view key, std::string_view value) {
  if (!enabled_) return *this;
  appendKey(buf_, key);
  appendJsonString(buf_, value);
  return *this;
}

LogEvent& LogEvent::i64(std::string_view key, int64_t value) {
  if (!enabled_) return *this;
  appendKey(buf_, key);
  buf_ += std::to_string(value);
  return *this;
}

LogEvent& LogEvent::u64(std::string_view key, uint64_t value) {
  if (!enabled_) return *this;
  appendKey(buf_, key);
  buf_ += std::to_string(value);
  return *this;
}

LogEvent& LogEvent::f64(std::string_view key, double value) {
  if (!enabled_) return *this;
  appendKey(buf_, key);
  const std::string text = formatFloatJson(value);
  if (std::isfinite(value)) {
    buf_ += text;
  } else {
    appendJsonString(buf_, text);  // JSON has no NaN/Inf; written as text
  }
  return *this;
}

LogEvent& LogEvent::boolean(std::string_view key, bool value) {
  if (!enabled_) return *this;
  appendKey(buf_, key);
  buf_ += value ? "true" : "false";
  return *this;
}

LogEvent& LogEvent::err(const Error& e) { return str("error", e.message()); }

// json must be one complete JSON value: an empty text would leave the key without a value and
// break the line.
LogEvent& LogEvent::rawJson(std::string_view key, std::string_view json) {
  if (!enabled_) return *this;
  appendKey(buf_, key);
  buf_ += json;
  return *this;
}

LogEvent& LogEvent::strs(std::string_view key, const std::vector<std::string>& values) {
  if (!enabled_) return *this;
  appendKey(buf_, key);
  buf_.push_back('[');
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) buf_.push_back(',');
    appendJsonString(buf_, values[i]);
  }
  buf_.push_back(']');
  return *this;
}

void LogEvent::msg(std::string_view message) {
  if (!enabled_) return;
  // Cleared first, so a second msg() or a field added afterwards does nothing.
  enabled_ = false;
  appendKey(buf_, "time");
  appendJsonString(buf_, rfc3339Local(std::chrono::system_clock::now()));
  if (!message.empty()) {
    appendKey(buf_, "message");
    appendJsonString(buf_, message);
  }
  buf_.push_back('}');
  sink_->write(buf_);
  if (level_ == Level::Fatal) {
    // With a writer thread the line may still be queued, and _Exit runs no destructors that would
    // write it.
    sink_->flush();
    std::_Exit(1);
  }
}

// ---- Logger ----

Logger::Logger() : sink_(std::make_shared<LogSink>()) {}

Logger::Logger(std::shared_ptr<LogSink> sink) : sink_(std::move(sink)) {}

LogEvent Logger::event(Level l) const { return LogEvent(sink_, l, &context_); }

// The pair is encoded once here and pasted into each line of the child, which shares this logger's
// sink. A key used twice is not replaced: both pairs appear in the line.
Logger Logger::with(std::string_view key, std::string_view value) const {
  Logger child = *this;
  appendKey(child.context_, key);
  appendJsonString(child.context_, value);
  return child;
}

}  // namespace orbilune::platform
