#include "app/services/login_record_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "app/core/json.h"
#include "app/files/capped_file_reader.h"
#include "app/models/json_read.h"

namespace orbilune::app::services {

namespace {

// Far above any record this app writes; a larger file is no record.
constexpr std::int64_t kRecordCap = 64 * 1024;

bool writeText(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(bytes);
  return f.commit();
}

QByteArray recordBytes(const QString& account) {
  core::Json record = core::Json::object();
  record["remember"] = true;
  record["email"] = account.toStdString();
  // Local time with a fraction and no zone.
  record["saved_at"] = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
  return QByteArray::fromStdString(record.dump());
}

}  // namespace

LoginRecordStore::LoginRecordStore(QString path) : path_(path.isEmpty() ? defaultPath() : std::move(path)) {}

QString LoginRecordStore::defaultPath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
      .filePath(QStringLiteral("login_record.json"));
}

std::optional<LoginRecord> LoginRecordStore::read() const {
  // Read on the UI thread at start: a FIFO or device there must not hold it.
  const files::CappedRead read = files::readCappedFile(path_, kRecordCap);
  if (!read || read->truncated) return std::nullopt;
  const QByteArray& bytes = read->bytes;
  core::Json record = core::Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  if (record.is_discarded() || !record.is_object()) return std::nullopt;
  LoginRecord out;
  out.remember = record.contains("remember") && record["remember"].is_boolean() && record["remember"].get<bool>();
  out.hasRememberKey = record.contains("remember");
  out.account = record.contains("email") ? models::textForm(record["email"]) : QString();
  if (record.contains("password")) {
    // An old record kept the password in clear: take it out of the file
    // whatever the rest says.
    if (record["password"].is_string()) out.legacyPassword = QString::fromStdString(record["password"].get<std::string>());
    if (out.remember) {
      writeText(path_, recordBytes(out.account));
    } else {
      record.erase("password");
      writeText(path_, QByteArray::fromStdString(record.dump()));
    }
  }
  return out;
}

bool LoginRecordStore::save(const QString& account) const { return writeText(path_, recordBytes(account)); }

void LoginRecordStore::remove() const { QFile::remove(path_); }

}  // namespace orbilune::app::services
