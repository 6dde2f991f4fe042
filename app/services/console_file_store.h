#pragma once
// The social ops console's two small JSON files in the app's data folder:
// "social_ops_chats_<workspace>.json" and "social_ops_trends_<workspace>.json".
// Reads and writes are synchronous and whole: a write goes to a temporary
// file that replaces the old one, so the file always holds one complete
// state, the latest written. The files stay small (a chat's history), so
// the GUI thread can afford it.

#include <QString>

#include "app/core/json.h"

namespace orbilune::app::services {

struct StoredJson {
  enum class Kind { Missing, Unreadable, Ok };
  Kind kind = Kind::Missing;
  core::Json json;  // for Ok: the decoded root, whatever its kind
};

class ConsoleFileStore {
 public:
  // Longer files are not read (a store is far smaller).
  static constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;

  // Empty: the app's data folder, resolved at each call.
  explicit ConsoleFileStore(QString directory = {});

  // A workspace id as one file-name piece: every character outside
  // [A-Za-z0-9._-] becomes "_", the result is cut to 60 UTF-16 units, and
  // "", "." or ".." become "local".
  static QString fileSegment(const QString& workspaceId);

  QString directory() const;
  QString chatSessionsPath(const QString& workspaceId) const;
  QString trendConfigPath(const QString& workspaceId) const;

  StoredJson read(const QString& path) const;
  // Compact, keys in their order; false when it cannot be written.
  bool write(const QString& path, const core::Json& root) const;

 private:
  QString directory_;
};

}  // namespace orbilune::app::services
