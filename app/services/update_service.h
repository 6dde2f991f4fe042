#pragma once
// The update check: one GET of the product's update feed (a JSON document)
// with a web client of its own, and the record read from it. Nothing is
// downloaded or installed; the download address goes to the desktop.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "app/core/json.h"
#include "app/core/pending.h"

class QNetworkAccessManager;

namespace orbilune::app::services {

struct AppUpdateInfo {
  QString currentVersion;
  QString version;
  QString minimumVersion;
  QString url;
  int64_t size = 0;
  QStringList releaseNotes;

  // The feed record; fails when `size` is there and not a number.
  static std::expected<AppUpdateInfo, QString> fromJson(const core::Json& record);

  bool hasUpdate() const { return compareVersions(version) > 0; }
  bool mustUpdate() const { return compareVersions(minimumVersion) > 0; }
  // "1.5 MB"; "-" for no size.
  QString formattedSize() const;

  // v against the app's version: 1 newer, 0 the same, -1 older.
  static int compareVersions(const QString& v);
  // "v1.0.1-beta+7" → {1, 0, 1}: numbers only, each piece 0 when it has
  // no digits or is too large.
  static std::vector<int64_t> normalize(const QString& v);
};

struct UpdateError {
  // The feed's status when it answered outside 2xx.
  std::optional<int> status;
  QString message;
};
// "更新服务返回 <code>" for a refused check, else its own text.
QString formatUpdateError(const UpdateError& error);

using UpdateCall = core::Pending<AppUpdateInfo, UpdateError>;

// The feed address fixed at build time.
QUrl defaultUpdateFeedUrl();

class UpdateService : public QObject {
  Q_OBJECT
 public:
  // Tests hand in their own feed; the app uses the build's.
  explicit UpdateService(QUrl feed = defaultUpdateFeedUrl(),
                         std::chrono::milliseconds timeout = std::chrono::seconds(10), QObject* parent = nullptr);
  ~UpdateService() override;

  UpdateCall check();
  QUrl feed() const { return feed_; }

 private:
  QUrl feed_;
  std::chrono::milliseconds timeout_;
  QNetworkAccessManager* network_;
};

}  // namespace orbilune::app::services
