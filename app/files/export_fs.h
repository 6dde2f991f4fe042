#pragma once
// The file layer of the local exports: what the export service asks of the
// disk, with failures sorted into the kinds its messages tell apart. Every
// write goes to a temporary file in the same folder and is then renamed
// over the target, so a reader (the server, another page) never sees half
// a file and a crash leaves the old one whole.

#include <QByteArray>
#include <QString>

#include <expected>

namespace orbilune::app::files {

struct ExportFsError {
  enum class Kind {
    missing,  // the path is not there, or the file could not be opened
    refused,  // any other refusal of the file system
    other,    // not the file system's (a damaged index, say)
  };
  Kind kind = Kind::other;
  QString text;
  bool operator==(const ExportFsError&) const = default;
};

template <class T>
using ExportFsResult = std::expected<T, ExportFsError>;

class ExportFs {
 public:
  virtual ~ExportFs() = default;

  // A file, folder or link (a dangling one too) is at the path.
  virtual bool exists(const QString& path) const;
  virtual bool isDirectory(const QString& path) const;
  virtual bool isSymLink(const QString& path) const;
  // Makes the folder with its parents; true when it was not there before.
  virtual ExportFsResult<bool> mkpath(const QString& dir);
  // The whole file as UTF-8 (invalid bytes replaced), at most 16 MiB; a
  // file that is no regular file is refused.
  virtual ExportFsResult<QString> readUtf8(const QString& path) const;
  // Replaces the file's whole content by bytes, atomically. A link at the
  // path is refused: writing through it would replace the file it names.
  virtual ExportFsResult<void> writeAtomic(const QString& path, const QByteArray& bytes);
};

// The process's file layer.
ExportFs& systemExportFs();

// A path that names a place on another machine ("\\host\share", "//host"):
// touching it would make the system sign in there with the user's name.
bool isRemotePath(const QString& path);

}  // namespace orbilune::app::files
