/*
 * Builds HTTP requests, sends them through one QNetworkAccessManager and turns each finished reply
 * into a single success or error. The verb methods take their request from request(), which
 * applies address, headers, time-out and interceptors, and pass the resulting reply to track(),
 * which decodes the body and classifies the outcome. Default headers are shared state: changing
 * the token affects later requests, not those already built. uploadFile differs in that it reads
 * its file first and can fail without any reply.
 */
#include "app/services/api_service.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace orbilune::app::services {

namespace {

const QByteArray kJsonType = "application/json; charset=utf-8";

// Passes requests on as they are; reports a 401 reply to onUnauthorized.
class SignOutOn401 final : public ApiInterceptor {
 public:
  explicit SignOutOn401(std::function<void()> onUnauthorized) : onUnauthorized_(std::move(onUnauthorized)) {}
  void onError(const ApiError& error) override {
    // An upload's file error has status 0 and so cannot trigger this; an empty callback is
    // skipped.
    if (error.hasReply() && error.status == 401 && onUnauthorized_) onUnauthorized_();
  }

 private:
  std::function<void()> onUnauthorized_;
};

// Pairs keep their order and repeated keys are all sent. Escaping both sides keeps separators
// inside values apart from real ones: ("q", "a b") and ("x", "&") give "q=a%20b&x=%26".
QByteArray encodeQuery(const QueryParameters& query) {
  QByteArray out;
  for (const auto& [key, value] : query) {
    if (!out.isEmpty()) out += '&';
    out += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
  }
  return out;
}

// Only null means no body; an empty object is still sent as "{}".
QByteArray jsonBytes(const core::Json& data) {
  return data.is_null() ? QByteArray() : QByteArray::fromStdString(data.dump());
}

// A header parameter value: quotes and line breaks would end it early.
QByteArray quotedFileName(const QString& name) {
  QByteArray b = name.toUtf8();
  b.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
  return b;
}

// Qt ends a request that exceeds its transfer time-out with OperationCanceledError, so that code
// counts as a time-out next to TimeoutError.
bool isTimeout(QNetworkReply::NetworkError e) {
  return e == QNetworkReply::OperationCanceledError || e == QNetworkReply::TimeoutError;
}

// Errors below the HTTP layer (Qt numbers them under 100).
bool isTransportError(QNetworkReply::NetworkError e) {
  // A 404 is numbered 203 in Qt and is therefore no transport error; it must reach the status
  // check in track().
  return e != QNetworkReply::NoError && static_cast<int>(e) < 100;
}

}  // namespace

ApiService::ApiService(std::function<void()> onUnauthorized, ApiOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), network_(new QNetworkAccessManager(this)) {
  headers_ = {{"Content-Type", kJsonType}, {"Accept", kJsonType}};
  // Added first, so it also runs before interceptors registered later.
  interceptors_.push_back(std::make_unique<SignOutOn401>(std::move(onUnauthorized)));
}

ApiService::~ApiService() = default;

void ApiService::setHeader(const QByteArray& name, const QByteArray& value) {
  // Replacing in place, whatever the case of the name, keeps one entry per header, so a second
  // token overwrites the first.
  for (auto& [k, v] : headers_) {
    if (k.compare(name, Qt::CaseInsensitive) == 0) {
      v = value;
      return;
    }
  }
  headers_.append({name, value});
}

void ApiService::setAuthToken(const QString& token) { setHeader("Authorization", "Bearer " + token.toUtf8()); }

void ApiService::clearAuthToken() {
  headers_.removeIf([](const auto& h) { return h.first.compare("Authorization", Qt::CaseInsensitive) == 0; });
}

void ApiService::addInterceptor(std::unique_ptr<ApiInterceptor> interceptor) {
  interceptors_.push_back(std::move(interceptor));
}

QNetworkRequest ApiService::request(const QString& path, const QueryParameters& query, bool jsonBody,
                                    const CallOptions& call) const {
  QByteArray address = options_.baseUrl.toUtf8() + path.toUtf8();
  // A path may already carry a query: "/a?x=1" with ("y", "2") becomes "/a?x=1&y=2".
  if (!query.empty()) address += (address.contains('?') ? '&' : '?') + encodeQuery(query);
  // The address is read as already encoded, so callers must escape their path parts, and a "%2F"
  // in them is not escaped a second time.
  QNetworkRequest req(QUrl::fromEncoded(address));
  for (const auto& [name, value] : headers_) {
    // A form upload leaves out the JSON type so that Qt can set the multipart type with its
    // boundary, without which the server could not split the parts.
    if (!jsonBody && name.compare("Content-Type", Qt::CaseInsensitive) == 0) continue;
    req.setRawHeader(name, value);
  }
  req.setTransferTimeout(static_cast<int>(call.timeout.value_or(options_.timeout).count()));
  // Interceptors run last and so see the finished headers and time-out, and can override them.
  for (const auto& i : interceptors_) i->onRequest(req);
  return req;
}

ApiCall ApiService::track(QNetworkReply* reply) {
  core::Completer<ApiReply, ApiError> done;
  auto sawHeaders = std::make_shared<bool>(false);
  // Records that headers arrived, which later separates a receive time-out from a connect
  // time-out.
  connect(reply, &QNetworkReply::metaDataChanged, reply, [sawHeaders] { *sawHeaders = true; });
  connect(reply, &QNetworkReply::finished, this, [this, reply, done, sawHeaders]() mutable {
    // The reply is still emitting its signal and is read below, so its deletion has to wait for
    // the event loop.
    reply->deleteLater();
    // Without an HTTP reply the attribute is empty and converts to 0, the value that hasReply()
    // takes as no reply.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError netError = reply->error();
    const QByteArray raw = reply->isOpen() ? reply->readAll() : QByteArray();

    ApiError error;
    error.status = status;
    error.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    error.detail = reply->errorString();
    bool failed = true;
    // A body is decoded when it says it is JSON; any other body is kept
    // as text, and JSON that does not parse is a bad reply.
    core::Json body;
    bool bodyIsJson = true;
    if (!raw.isEmpty()) {
      const QByteArray type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray().toLower();
      if (type.contains("json")) {
        // The last argument turns off exceptions: malformed JSON comes back as a discarded value,
        // and the raw text then takes its place.
        body = core::Json::parse(raw.constData(), raw.constData() + raw.size(), nullptr, false);
        if (body.is_discarded()) {
          bodyIsJson = false;
          body = raw.toStdString();
        }
      } else {
        body = raw.toStdString();
      }
    }
    // The order matters. A reply cut off after its headers can have status 200, so time-outs and
    // transport errors are tested before the status; otherwise a partial body could pass as a
    // success. For example, 200 with a cancelled transfer becomes ReceiveTimeout, and 404 falls
    // through to BadReply.
    if (isTimeout(netError)) {
      error.kind = (*sawHeaders || status != 0) ? ApiError::Kind::ReceiveTimeout : ApiError::Kind::ConnectTimeout;
    } else if (status == 0 || isTransportError(netError)) {
      error.kind = ApiError::Kind::ConnectionFailure;
    } else if (status < 200 || status > 299) {
      error.kind = ApiError::Kind::BadReply;
      error.body = body;
    } else if (!bodyIsJson) {
      error.kind = ApiError::Kind::UnreadableBody;
      error.body = body;
      // Replaces Qt's error string, which has nothing to say about a transfer that itself
      // succeeded.
      error.detail = QStringLiteral("%1 bytes").arg(raw.size());
    } else {
      failed = false;
    }

    if (!failed) {
      ApiReply ok;
      ok.status = status;
      ok.headers = reply->rawHeaderPairs();
      ok.data = std::move(body);
      done.complete(std::move(ok));
      return;
    }
    // Interceptors come before completion, so a 401 is already reported when the caller's handler
    // runs; the error is also moved away in the next step.
    for (const auto& i : interceptors_) i->onError(error);
    done.complete(std::unexpected(std::move(error)));
  });
  return done.pending();
}

ApiCall ApiService::get(const QString& path, const QueryParameters& queryParameters, const CallOptions& call) {
  return track(network_->get(request(path, queryParameters, true, call)));
}

ApiCall ApiService::post(const QString& path, const core::Json& data, const CallOptions& call) {
  return track(network_->post(request(path, {}, true, call), jsonBytes(data)));
}

ApiCall ApiService::put(const QString& path, const core::Json& data, const CallOptions& call) {
  return track(network_->put(request(path, {}, true, call), jsonBytes(data)));
}

ApiCall ApiService::patch(const QString& path, const core::Json& data, const CallOptions& call) {
  return track(network_->sendCustomRequest(request(path, {}, true, call), "PATCH", jsonBytes(data)));
}

ApiCall ApiService::del(const QString& path, const CallOptions& call) {
  return track(network_->deleteResource(request(path, {}, true, call)));
}

ApiCall ApiService::uploadFile(const QString& path, const QString& localPath) {
  QFile file(localPath);
  QByteArray content;
  // The comma expression reads only after a successful open and then checks the file's error, so a
  // read that breaks off midway fails too instead of uploading part of the file.
  if (!file.open(QIODevice::ReadOnly) || (content = file.readAll(), file.error() != QFileDevice::NoError)) {
    ApiError error;
    error.kind = ApiError::Kind::FileError;
    error.detail = localPath + ": " + file.errorString();
    for (const auto& i : interceptors_) i->onError(error);
    return ApiCall::done(std::unexpected(std::move(error)));
  }
  auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  QHttpPart part;
  part.setHeader(QNetworkRequest::ContentDispositionHeader,
                 QByteArray("form-data; name=\"file\"; filename=\"") + quotedFileName(QFileInfo(localPath).fileName()) +
                     "\"");
  part.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
  part.setBody(content);
  form->append(part);
  QNetworkReply* reply = network_->post(request(path, {}, false), form);
  // The form must live as long as the request that reads from it; as the reply's child it is
  // deleted together with the reply.
  form->setParent(reply);
  return track(reply);
}

}  // namespace orbilune::app::services
