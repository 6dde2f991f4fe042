#pragma once
// The app's one HTTP client of the local server. Every call is built from
// the base options, its own arguments and the default headers as they are
// when it starts, passes the interceptors, and completes on the UI thread:
// a 2xx status is a success, anything else a failure that every error
// interceptor sees before the caller does (the built-in one reports a 401
// to onUnauthorized).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/core/json.h"
#include "app/core/pending.h"
#include "app/services/api_error.h"

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace orbilune::app::services {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct ApiReply {
  int status = 0;
  HeaderList headers;
  // The decoded body: JSON when the reply says so, else its text as a JSON
  // string; null for an empty body.
  core::Json data;
};

using ApiCall = core::Pending<ApiReply, ApiError>;
using QueryParameters = std::vector<std::pair<QString, QString>>;

struct ApiOptions {
  // The server's default address; tests point it at their own port.
  QString baseUrl = QStringLiteral("http://localhost:8080");
  // Without a byte moving for this long a call fails as a time-out.
  std::chrono::milliseconds timeout{30000};
};

// What one call changes of the client's defaults.
struct CallOptions {
  // Without a byte moving for this long the call fails as a time-out;
  // ApiOptions::timeout when not given.
  std::optional<std::chrono::milliseconds> timeout;
};

// Sees every request before it goes and every failure before the caller.
class ApiInterceptor {
 public:
  virtual ~ApiInterceptor() = default;
  virtual void onRequest(QNetworkRequest&) {}
  virtual void onError(const ApiError&) {}
};

class ApiService : public QObject {
  Q_OBJECT
 public:
  explicit ApiService(std::function<void()> onUnauthorized, ApiOptions options = {}, QObject* parent = nullptr);
  ~ApiService() override;

  // path is relative to the base address and begins with "/".
  ApiCall get(const QString& path, const QueryParameters& queryParameters = {}, const CallOptions& call = {});
  // A null data sends no body; anything else goes as JSON, nulls and key
  // order kept.
  ApiCall post(const QString& path, const core::Json& data = nullptr, const CallOptions& call = {});
  ApiCall put(const QString& path, const core::Json& data, const CallOptions& call = {});
  ApiCall patch(const QString& path, const core::Json& data, const CallOptions& call = {});
  ApiCall del(const QString& path, const CallOptions& call = {});
  // A multipart form with one part "file" holding the file at localPath
  // (named by its last path component). The file is read first; when it
  // cannot be, the call fails with the file-system error and sends nothing.
  ApiCall uploadFile(const QString& path, const QString& localPath);

  // Authorization: "Bearer " + token on every request started after this.
  void setAuthToken(const QString& token);
  void clearAuthToken();

  void addInterceptor(std::unique_ptr<ApiInterceptor> interceptor);
  const ApiOptions& options() const { return options_; }
  const HeaderList& defaultHeaders() const { return headers_; }

 private:
  QNetworkRequest request(const QString& path, const QueryParameters& query, bool jsonBody,
                          const CallOptions& call = {}) const;
  ApiCall track(QNetworkReply* reply);
  void setHeader(const QByteArray& name, const QByteArray& value);

  ApiOptions options_;
  QNetworkAccessManager* network_;
  HeaderList headers_;
  std::vector<std::unique_ptr<ApiInterceptor>> interceptors_;
};

}  // namespace orbilune::app::services
