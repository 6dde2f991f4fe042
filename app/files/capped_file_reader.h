#pragma once
// Reads a regular file up to a cap, never blocking on what is not one: the
// file is opened without waiting (a FIFO with no writer, a device) and
// judged by the descriptor it gave, so a path swapped meanwhile cannot
// slip past the check. Each caller applies its own rule to a truncated read.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <expected>

#include "app/core/pending.h"

namespace orbilune::app::files {

enum class FileReadError { missing, notRegularFile, unreadable };

struct CappedBytes {
  QByteArray bytes;        // at most the cap
  bool truncated = false;  // the file held more than the cap
};

using CappedRead = std::expected<CappedBytes, FileReadError>;
using CappedReadCall = core::Pending<CappedBytes, FileReadError>;

// Blocking; for a worker thread (or a test).
CappedRead readCappedFile(const QString& path, std::int64_t cap);
// The file's last cap bytes (a log's newest part); truncated when older
// bytes were left out. Blocking, as above.
CappedRead readCappedFileTail(const QString& path, std::int64_t cap);
// The same read on a pool thread; the outcome arrives on the UI thread.
CappedReadCall readCappedFileAsync(const QString& path, std::int64_t cap);

}  // namespace orbilune::app::files
