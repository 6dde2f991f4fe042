#include "app/files/export_fs.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include "app/files/capped_file_reader.h"

namespace orbilune::app::files {

namespace {

// The server reads the index files up to this size; a bigger one is no
// index of ours.
constexpr std::int64_t kIndexReadCap = 16 * 1024 * 1024;

ExportFsError missing(const QString& text) { return {ExportFsError::Kind::missing, text}; }
ExportFsError refused(const QString& text) { return {ExportFsError::Kind::refused, text}; }

}  // namespace

bool ExportFs::exists(const QString& path) const {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}

bool ExportFs::isDirectory(const QString& path) const { return QFileInfo(path).isDir(); }

bool ExportFs::isSymLink(const QString& path) const { return QFileInfo(path).isSymLink(); }

ExportFsResult<bool> ExportFs::mkpath(const QString& dir) {
  if (QFileInfo(dir).isDir()) return false;
  if (QDir().mkpath(dir)) return true;
  if (exists(dir)) return std::unexpected(refused(dir + QStringLiteral(": not a directory")));
  return std::unexpected(refused(dir + QStringLiteral(": cannot create directory")));
}

ExportFsResult<QString> ExportFs::readUtf8(const QString& path) const {
  const CappedRead read = readCappedFile(path, kIndexReadCap);
  if (!read) {
    switch (read.error()) {
      case FileReadError::missing: return std::unexpected(missing(path + QStringLiteral(": no such file")));
      case FileReadError::notRegularFile: return std::unexpected(refused(path + QStringLiteral(": not a regular file")));
      case FileReadError::unreadable: return std::unexpected(missing(path + QStringLiteral(": cannot open")));
    }
  }
  if (read->truncated) return std::unexpected(refused(path + QStringLiteral(": file too large")));
  return QString::fromUtf8(read->bytes);
}

ExportFsResult<void> ExportFs::writeAtomic(const QString& path, const QByteArray& bytes) {
  if (isSymLink(path)) return std::unexpected(refused(path + QStringLiteral(": is a symbolic link")));
  const QFileInfo info(path);
  if (!info.absoluteDir().exists()) return std::unexpected(missing(path + QStringLiteral(": no such directory")));
  QSaveFile file(path);
  // The temporary file sits beside the target, so the rename stays on one
  // file system; a folder that refuses it refuses the write.
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) {
    if (QFileInfo(info.absolutePath()).isWritable()) return std::unexpected(missing(path + QStringLiteral(": ") + file.errorString()));
    return std::unexpected(refused(path + QStringLiteral(": ") + file.errorString()));
  }
  if (file.write(bytes) != bytes.size()) return std::unexpected(refused(path + QStringLiteral(": ") + file.errorString()));
  // On Windows the rename fails while a reader holds the old file open
  // without delete sharing; such reads are short.
  for (int attempt = 0;; ++attempt) {
    if (file.commit()) return {};
#ifdef Q_OS_WIN
    if (attempt < 3) {
      QThread::msleep(50);
      if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) continue;
    }
#else
    (void)attempt;
#endif
    return std::unexpected(refused(path + QStringLiteral(": ") + file.errorString()));
  }
}

ExportFs& systemExportFs() {
  static ExportFs fs;
  return fs;
}

bool isRemotePath(const QString& path) {
  const QString p = path.trimmed();
  return p.startsWith(QStringLiteral("\\\\")) || p.startsWith(QStringLiteral("//")) ||
         p.startsWith(QStringLiteral("\\/")) || p.startsWith(QStringLiteral("/\\"));
}

}  // namespace orbilune::app::files
