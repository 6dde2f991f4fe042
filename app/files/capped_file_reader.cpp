/*
 * Reads at most a given number of bytes from the start or the end of a file and tells whether
 * anything was left out. Both blocking calls share readPart, which checks the kind of file, skips
 * ahead for a tail read, then reads. The async call runs the head read on a pool thread and sends
 * the outcome back through the application's event loop.
 */
#include "app/files/capped_file_reader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orbilune::app::files {

namespace {

#ifndef Q_OS_WIN
// Closes the descriptor on every return path. Copying is deleted because two owners would close
// the same number twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};
#endif

}  // namespace

namespace {

enum class Part { head, tail };

CappedRead readPart(const QString& path, std::int64_t cap, Part part) {
  // A negative cap counts as zero.
  cap = std::max<std::int64_t>(cap, 0);
  if (path.isEmpty()) return std::unexpected(FileReadError::missing);
#ifdef Q_OS_WIN
  const QFileInfo info(path);
  if (!info.exists()) return std::unexpected(FileReadError::missing);
  if (!info.isFile()) return std::unexpected(FileReadError::notRegularFile);
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::unexpected(FileReadError::unreadable);
  CappedBytes out;
  // For a tail read of 40000 bytes with a cap of 1000, the first 39000 are skipped; a file within
  // the cap is read from its start.
  const std::int64_t skip = part == Part::tail ? std::max<std::int64_t>(f.size() - cap, 0) : 0;
  if (skip > 0 && !f.seek(skip)) return std::unexpected(FileReadError::unreadable);
  out.bytes = f.read(cap);
  out.truncated = skip > 0 || !f.atEnd();
  return out;
#else
  const QByteArray native = QFile::encodeName(path);
  Descriptor fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    // errno is read straight after the failed open, before another call can change it. ENOTDIR
    // means that a parent in the path is no folder, so the file can't be there either.
    if (errno == ENOENT || errno == ENOTDIR) return std::unexpected(FileReadError::missing);
    return std::unexpected(FileReadError::unreadable);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(FileReadError::unreadable);
  if (!S_ISREG(st.st_mode)) return std::unexpected(FileReadError::notRegularFile);
  const std::int64_t skip = part == Part::tail ? std::max<std::int64_t>(st.st_size - cap, 0) : 0;
  if (skip > 0 && ::lseek(fd.get(), static_cast<off_t>(skip), SEEK_SET) != skip) {
    return std::unexpected(FileReadError::unreadable);
  }
  CappedBytes out;
  // One byte past the cap tells a file of exactly the cap from a longer one.
  const std::int64_t want = cap + 1;
  const std::int64_t left = st.st_size - skip;
  // The extra byte leaves room for the read that finds the end. A file that reports size 0 may
  // still have content, as under /proc, so it starts with up to 4096.
  out.bytes.resize(static_cast<qsizetype>(std::min<std::int64_t>(want, left > 0 ? left + 1 : 4096)));
  std::int64_t got = 0;
  while (got < want) {
    // Reached when the file holds more than its reported size; the buffer grows, but not past
    // want.
    if (got == out.bytes.size()) {
      out.bytes.resize(static_cast<qsizetype>(std::min<std::int64_t>(want, got * 2 + 4096)));
    }
    const ssize_t n = ::read(fd.get(), out.bytes.data() + got, static_cast<size_t>(out.bytes.size() - got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(FileReadError::unreadable);
    }
    if (n == 0) break;
    got += n;
  }
  // With a cap of 16, a 16-byte file gives got = 16 and isn't truncated; a longer one gives 17,
  // and the extra byte is cut off below.
  out.truncated = skip > 0 || got > cap;
  out.bytes.resize(static_cast<qsizetype>(std::min(got, cap)));
  return out;
#endif
}

}  // namespace

CappedRead readCappedFile(const QString& path, std::int64_t cap) { return readPart(path, cap, Part::head); }

CappedRead readCappedFileTail(const QString& path, std::int64_t cap) { return readPart(path, cap, Part::tail); }

CappedReadCall readCappedFileAsync(const QString& path, std::int64_t cap) {
  core::Completer<CappedBytes, FileReadError> completer;
  QThreadPool::globalInstance()->start([completer, path, cap]() mutable {
    CappedRead outcome = readCappedFile(path, cap);
    // Queued to the application object's thread, so complete() doesn't run on the pool thread. The
    // application object must exist by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [completer, outcome = std::move(outcome)]() mutable { completer.complete(std::move(outcome)); },
        Qt::QueuedConnection);
  });
  return completer.pending();
}

}  // namespace orbilune::app::files
