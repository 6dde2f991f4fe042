#pragma once
// The sign-in record: the account (never the password) in
// "login_record.json" of the app's data folder. An old record that kept the
// password in clear is rewritten without it when read.

#include <QString>

#include <optional>

namespace orbilune::app::services {

struct LoginRecord {
  bool remember = false;
  bool hasRememberKey = false;
  QString account;
  // A password an old record held in clear (now taken out of the file).
  std::optional<QString> legacyPassword;
};

class LoginRecordStore {
 public:
  // Empty: loginRecordPath().
  explicit LoginRecordStore(QString path = {});

  static QString defaultPath();
  const QString& path() const { return path_; }

  // Nothing when the file is missing, not a regular file, too large to be
  // a record, unreadable or no JSON object. Never waits on a FIFO.
  std::optional<LoginRecord> read() const;
  // remember true, the account and the time saved; false when it cannot be written.
  bool save(const QString& account) const;
  void remove() const;

 private:
  QString path_;
};

}  // namespace orbilune::app::services
