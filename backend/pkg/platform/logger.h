#pragma once
// Structured JSON logger. One line per event:
//   {"level":..., <context fields>, <event fields>, "time":..., "message":...}
// Every line is one write to stdout and, when set, the log file.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pkg/platform/error.h"

namespace orbilune::platform {

enum class Level { Trace, Debug, Info, Warn, Error, Fatal };
std::string_view levelName(Level l);

// Where lines go; shared by every copy of a Logger.
class LogSink {
 public:
  // out: usually stdout (not owned). file: optional, owned, closed on close().
  explicit LogSink(std::FILE* out = stdout, Level minLevel = Level::Trace);
  ~LogSink();
  LogSink(const LogSink&) = delete;
  LogSink& operator=(const LogSink&) = delete;

  // Adds a file sink (appending, created with mode 0644 when missing).
  Result<void> openFile(const std::string& path);
  void closeFile();
  void setMinLevel(Level l);
  Level minLevel() const;
  // From here on lines reach the outputs from a thread of the sink's own, a
  // batch per write, so a thread that logs never waits on a write or on the
  // others' writes; flush(), closeFile() and the destructor write what is
  // queued first.
  void startWriter();
  void write(std::string_view line);  // line without the trailing newline
  void flush();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class Logger;

// Builder for one line; the line is written by msg()/send(). A disabled
// event (filtered level) does nothing and costs little.
class LogEvent {
 public:
  LogEvent(LogEvent&&) noexcept;
  ~LogEvent();
  LogEvent& str(std::string_view key, std::string_view value);
  LogEvent& i64(std::string_view key, int64_t value);
  LogEvent& u64(std::string_view key, uint64_t value);
  LogEvent& f64(std::string_view key, double value);
  LogEvent& boolean(std::string_view key, bool value);
  LogEvent& err(const Error& e);                        // "error": text
  LogEvent& rawJson(std::string_view key, std::string_view json);  // spliced verbatim
  LogEvent& strs(std::string_view key, const std::vector<std::string>& values);
  void msg(std::string_view message);
  void send() { msg(""); }

 private:
  friend class Logger;
  LogEvent(std::shared_ptr<LogSink> sink, Level level, const std::string* contextFields);
  std::shared_ptr<LogSink> sink_;
  Level level_;
  bool enabled_;
  std::string buf_;
};

class Logger {
 public:
  Logger();  // stdout, every level
  explicit Logger(std::shared_ptr<LogSink> sink);

  LogEvent trace() const { return event(Level::Trace); }
  LogEvent debug() const { return event(Level::Debug); }
  LogEvent info() const { return event(Level::Info); }
  LogEvent warn() const { return event(Level::Warn); }
  LogEvent error() const { return event(Level::Error); }
  // Writes the line, flushes and ends the process with status 1 (no clean-up).
  LogEvent fatal() const { return event(Level::Fatal); }
  LogEvent event(Level l) const;

  // A child logger whose lines carry key:value after "level".
  Logger with(std::string_view key, std::string_view value) const;
  const std::shared_ptr<LogSink>& sink() const { return sink_; }

 private:
  std::shared_ptr<LogSink> sink_;
  std::string context_;  // pre-encoded ,"k":"v" pairs
};

// The level rule of start-up: "debug" drops trace; any other value filters nothing.
Level minLevelFor(std::string_view configuredLevel);

}  // namespace orbilune::platform
