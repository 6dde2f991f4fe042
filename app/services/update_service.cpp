/*
 * Fetches the update record over HTTP and compares the versions in it with the app's own. check()
 * sends one GET and gives back a pending result; when the reply has finished, its handler turns a
 * bad status, a network error or an unreadable body into an UpdateError and otherwise lets
 * AppUpdateInfo::fromJson() read the record. compareVersions() works on the number lists from
 * normalize(), and formatUpdateError() turns a failure into text.
 */
#include "app/services/update_service.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <limits>

#include "app/core/app_config.h"
#include "app/models/json_read.h"

#ifndef ORBILUNE_UPDATE_FEED_URL
// Used when the build defines no feed of its own. Names under .invalid do not resolve, so check()
// then ends in a network error.
#define ORBILUNE_UPDATE_FEED_URL "https://updates.invalid/orbilune/latest.json"
#endif

namespace orbilune::app::services {

using core::Json;

QUrl defaultUpdateFeedUrl() { return QUrl(QStringLiteral(ORBILUNE_UPDATE_FEED_URL)); }

namespace {

QString textOr(const Json& record, const char* key, const QString& fallback) {
  return models::readText(record, key, fallback);
}

}  // namespace

std::expected<AppUpdateInfo, QString> AppUpdateInfo::fromJson(const Json& record) {
  AppUpdateInfo info;
  info.currentVersion = core::AppConfig::appVersion();
  // A missing version falls back to the app's own, which compares as equal and so offers no
  // update; the fallback minimum of 0.0.0 below forces none.
  info.version = textOr(record, "version", core::AppConfig::appVersion());
  info.minimumVersion = textOr(record, "minimum_version", QStringLiteral("0.0.0"));
  info.url = textOr(record, "url", QString());
  const auto size = record.find("size");
  if (size != record.end() && !size->is_null()) {
    if (!size->is_number()) return std::unexpected(QStringLiteral("更新信息的 size 不是数字"));
    if (size->is_number_integer()) {
      // get<int64_t>() would wrap an unsigned value above the signed maximum to a negative one, so
      // it is capped.
      info.size = size->is_number_unsigned() && size->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())
                      ? std::numeric_limits<int64_t>::max()
                      : size->get<int64_t>();
    } else {
      const double d = size->get<double>();
      // Cut toward zero; out of range is no size.
      info.size = d >= -9.2e18 && d <= 9.2e18 ? static_cast<int64_t>(d) : 0;
    }
  }
  const auto notes = record.find("release_notes");
  if (notes != record.end() && notes->is_array())
    for (const Json& note : *notes) info.releaseNotes << models::textForm(note);
  return info;
}

QString AppUpdateInfo::formattedSize() const {
  if (size <= 0) return QStringLiteral("-");
  return QString::number(static_cast<double>(size) / 1024 / 1024, 'f', 1) + QStringLiteral(" MB");
}

std::vector<int64_t> AppUpdateInfo::normalize(const QString& v) {
  // The build part goes first, then the pre-release part: 1.0.0+b-3 becomes 1.0.0. A pre-release
  // thus compares equal to its release.
  QString core = v.section(QLatin1Char('+'), 0, 0).section(QLatin1Char('-'), 0, 0);
  std::vector<int64_t> out;
  static const QRegularExpression nonDigits(QStringLiteral("[^0-9]"));
  for (QString piece : core.split(QLatin1Char('.'))) {
    piece.remove(nonDigits);
    bool ok = false;
    const qlonglong n = piece.toLongLong(&ok);
    out.push_back(ok ? n : 0);
  }
  return out;
}

int AppUpdateInfo::compareVersions(const QString& v) {
  const std::vector<int64_t> a = normalize(v);
  const std::vector<int64_t> b = normalize(core::AppConfig::appVersion());
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    // The shorter list is filled up with zeros, so 1.2 equals 1.2.0. Pieces compare as numbers:
    // 1.10 is newer than 1.9.
    const int64_t x = i < a.size() ? a[i] : 0;
    const int64_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x > y ? 1 : -1;
  }
  return 0;
}

QString formatUpdateError(const UpdateError& error) {
  if (error.status) return QStringLiteral("更新服务返回 ") + QString::number(*error.status);
  return error.message.isEmpty() ? QStringLiteral("更新服务暂时不可用") : error.message;
}

UpdateService::UpdateService(QUrl feed, std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent), feed_(std::move(feed)), timeout_(timeout), network_(new QNetworkAccessManager(this)) {}

UpdateService::~UpdateService() = default;

UpdateCall UpdateService::check() {
  QNetworkRequest request(feed_);
  request.setRawHeader("Cache-Control", "no-cache");
  request.setTransferTimeout(static_cast<int>(timeout_.count()));
  // The feed's address is fixed; a redirect may not lead off https.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = network_->get(request);
  core::Completer<AppUpdateInfo, UpdateError> done;
  connect(reply, &QNetworkReply::finished, this, [reply, done]() mutable {
    reply->deleteLater();
    const QVariant code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Looked at before error(), because Qt also reports a 404 as an error; this way the caller
    // gets the status itself.
    if (code.isValid() && (code.toInt() < 200 || code.toInt() > 299))
      return done.complete(std::unexpected(UpdateError{code.toInt(), {}}));
    if (reply->error() != QNetworkReply::NoError)
      return done.complete(std::unexpected(UpdateError{std::nullopt, reply->errorString()}));
    const QByteArray body = reply->readAll();
    // An empty body stays an empty object and reads as a record with the app's own version: no
    // update, no error.
    Json doc = Json::object();
    if (!body.trimmed().isEmpty()) {
      doc = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
      if (doc.is_discarded() || !doc.is_object())
        return done.complete(std::unexpected(UpdateError{std::nullopt, QStringLiteral("更新信息不是 JSON 对象")}));
    }
    const auto data = doc.find("data");
    // The record may sit under data or be the document itself; a data member that is not an object
    // is ignored.
    auto info = AppUpdateInfo::fromJson(data != doc.end() && data->is_object() ? *data : doc);
    if (!info) return done.complete(std::unexpected(UpdateError{std::nullopt, info.error()}));
    done.complete(std::move(*info));
  });
  return done.pending();
}

}  // namespace orbilune::app::services
