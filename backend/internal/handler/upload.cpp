/*
 * Serves a project's uploads over one shared upload service: receiving a file, listing and
 * deleting files, and listing the working directory. An upload first confirms the project, then
 * streams the form through two callbacks into a pending upload, and only a fully read form is
 * finished into a stored record. Handlers return failures as errors instead of writing them,
 * leaving the answer to the route's error answerer. Registration puts a body limit and a 413
 * answer of its own on the upload route alone.
 */
#include "internal/handler/upload.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/handler/answer.h"
#include "internal/handler/services.h"
#include "internal/handler/upload_wire.h"
#include "internal/service/common/path_text.h"
#include "internal/service/project/project_uploads.h"
#include "pkg/platform/http/byte_size.h"
#include "pkg/platform/http/ctx.h"
#include "pkg/platform/http/http_error.h"
#include "pkg/platform/http/multipart.h"

namespace orbilune::handler {

namespace {

namespace http = platform::http;
using platform::Error;
using platform::Result;
using service::project::PendingUpload;
using service::project::UploadService;

// One text for three cases: no multipart boundary, a form that cannot be parsed, and a form
// without the file part.
constexpr std::string_view kNoFile = "no file provided (use field name 'file')";

const Error& projectNotFound() {
  static const Error err = refuseHtml(404, "project not found");
  return err;
}

// The form reader's way of saying the body was too large.
bool overLimit(const Error& err) {
  // A typed 413 settles it; otherwise the text decides, compared in lower case, so "Message Too
  // Large" matches as well.
  if (const auto* he = platform::as<http::HTTPError>(err); he && he->status == 413) return true;
  std::string text = err.message();
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return text.find("message too large") != std::string::npos;
}

// Times print in the record's own zone: UTC when just stamped, the local
// offset when read back.
upload_wire::SandboxFileItem toItem(const model::SandboxFile& f) {
  return {.id = f.ID, .project_id = f.ProjectID, .filename = f.Filename, .size = f.Size,
          .created_at = f.CreatedAt.rfc3339()};
}

class UploadHandler {
 public:
  explicit UploadHandler(std::shared_ptr<const UploadService> uploads) : uploads_(std::move(uploads)) {}

  Result<void> UploadFile(http::Ctx& c) const {
    const std::string projectID(c.param("projectId"));
    // The outer result tells a failed lookup, the inner bool a missing project. Asking before the
    // form is read means an unknown project never gets a file.
    auto exists = uploads_->ProjectExists(c.context(), projectID);
    if (!exists) return platform::fail(failure(exists.error(), kHtml));
    if (!*exists) return platform::fail(projectNotFound());

    auto boundary = http::multipartBoundary(c.header("Content-Type").value_or(""));
    if (!boundary) return platform::fail(refuseHtml(400, std::string(kNoFile)));

    // The file part goes straight to its destination as the form is read;
    // the directory and the file are made only once the part begins.
    std::optional<PendingUpload> pending;
    // Keeps the service's own error from either callback, so the answer below does not depend on
    // what the form reader returns for it.
    std::optional<Error> ownFailure;
    bool readFailed = false;
    // The callbacks hold references to the locals above, so the sink must not outlive this call.
    http::FilePartSink sink{
        .open = [&](const http::FormFile& part) -> Result<void> {
          auto started = uploads_->StartUpload(projectID, service::project::uploadFileName(part.filename));
          if (!started) {
            ownFailure = started.error();
            return platform::fail(started.error());
          }
          // Set only after a successful start, so a value here means the destination is open;
          // write below dereferences it on that promise.
          pending.emplace(std::move(*started));
          return {};
        },
        .write = [&](std::string_view bytes) -> Result<void> {
          auto written = pending->write(bytes);
          if (!written) ownFailure = written.error();
          return written;
        }};
    const http::BodyReader body = http::requestBodyReader(c);
    // Passes each read through unchanged and only notes a failure, which separates a broken body
    // from a malformed form.
    const http::BodyReader reader = [&](char* out, std::size_t n) {
      auto got = body(out, n);
      if (!got) readFailed = true;
      return got;
    };
    auto form = http::streamFormFile(reader, *boundary, "file", sink);
    if (!form) {
      // Must be read before the reset, which empties pending. The service's error is then answered
      // first, a failed read second and the form's own fault last.
      const bool opened = pending.has_value();
      pending.reset();  // removes the file
      if (ownFailure) return platform::fail(failure(*ownFailure, kHtml));
      if (readFailed) {
        return platform::fail(refuseHtml(500, opened ? "failed to write file" : "failed to open uploaded file"));
      }
      if (overLimit(form.error())) return platform::fail(http::ErrRequestEntityTooLarge());
      return platform::fail(refuseHtml(400, std::string(kNoFile)));
    }
    // A form can be read to its end without a file part. The test of pending also guards the
    // dereference below.
    if (!*form || !pending) return platform::fail(refuseHtml(400, std::string(kNoFile)));

    auto row = uploads_->FinishUpload(c.context(), std::move(*pending));
    if (!row) return platform::fail(failure(row.error(), kHtml));
    return answerDataRecord(c, 201, toItem(*row));
  }

  Result<void> ListFiles(http::Ctx& c) const {
    auto rows = uploads_->List(c.context(), std::string(c.param("projectId")));
    if (!rows) return platform::fail(failure(rows.error(), kHtml));
    // An empty inner value means no such project, with 404; a project without files passes on and
    // answers an empty list with 200.
    if (!*rows) return platform::fail(projectNotFound());
    std::vector<upload_wire::SandboxFileItem> items;
    items.reserve((*rows)->size());
    for (const auto& f : **rows) items.push_back(toItem(f));
    return answerDataList(c, 200, items);
  }

  Result<void> DeleteFile(http::Ctx& c) const {
    auto deleted = uploads_->Delete(c.context(), std::string(c.param("projectId")), std::string(c.param("fileId")));
    if (!deleted) return platform::fail(failure(deleted.error(), kHtml));
    if (!*deleted) return platform::fail(refuseHtml(404, "file not found"));
    return c.noContent(204);
  }

  Result<void> ListSandboxDirFiles(http::Ctx& c) const {
    const std::string projectID(c.param("projectId"));
    // Checked before the service sees the id, so a name that does not fit a directory gets 400 and
    // not 404.
    if (!service::common::fitsDirectoryName(projectID)) return platform::fail(refuseHtml(400, "invalid project id"));
    auto entries = uploads_->ListSandboxDirFiles(c.context(), projectID);
    if (!entries) return platform::fail(failure(entries.error(), kHtml));
    if (!*entries) return platform::fail(projectNotFound());
    std::vector<upload_wire::SandboxDirFileItem> items;
    items.reserve((*entries)->size());
    // The loop variable is not const because the strings are moved out; the entries are not used
    // afterwards.
    for (auto& e : **entries) {
      items.push_back({.name = std::move(e.name),
                       .path = std::move(e.path),
                       .size = e.size,
                       .is_dir = e.isDir,
                       .updated_at = std::move(e.updatedAt)});
    }
    return answerDataList(c, 200, items);
  }

 private:
  const std::shared_ptr<const UploadService> uploads_;
};

}  // namespace

Result<void> limitUploadBody(http::Route& route, int64_t maxUploadMB) {
  // A limit of 25 becomes "25M". A size that does not parse returns before the route is touched.
  auto bytes = http::parseByteSize(fmt::format("{}M", maxUploadMB));
  if (!bytes) return platform::fail(Error("upload body limit: " + bytes.error().message(), bytes.error()));
  route.limitBody(*bytes).spoolBody();
  // The route's present answerer is captured as next before this one replaces it, so errors other
  // than 413 still reach it.
  route.answerErrors([maxUploadMB, next = route.errorAnswer()](const Error& err, http::Ctx& c) {
    const auto* he = platform::as<http::HTTPError>(err);
    if (!he || he->status != 413) return next && next(err, c);
    // Once a response is committed no second one can be written, but the error still counts as
    // answered.
    if (!c.committed()) {
      (void)answer(c, 413,
                   upload_wire::TooLarge{.error = "FILE_TOO_LARGE",
                                         .message = fmt::format("file exceeds {}MB limit", maxUploadMB)});
    }
    return true;
  });
  return {};
}

void registerUploadRoutes(http::Router& router, const Services& services) {
  if (!services.uploads) return;
  const auto h = std::make_shared<const UploadHandler>(services.uploads);
  http::Route& upload =
      addRoute(router, "POST", "/api/projects/:projectId/upload", [h](http::Ctx& c) { return h->UploadFile(c); });
  // A bad limit is logged and does not stop registration; the upload route stays in place and the
  // others follow.
  if (auto limited = limitUploadBody(upload, services.config.server.max_upload_mb); !limited) {
    services.logger.error().str("error", limited.error().message()).msg("upload route keeps the form body limit");
  }
  addRoute(router, "GET", "/api/projects/:projectId/files", [h](http::Ctx& c) { return h->ListFiles(c); });
  addRoute(router, "DELETE", "/api/projects/:projectId/files/:fileId", [h](http::Ctx& c) { return h->DeleteFile(c); });
  addRoute(router, "GET", "/api/projects/:projectId/sandbox-files",
           [h](http::Ctx& c) { return h->ListSandboxDirFiles(c); });
}

}  // namespace orbilune::handler
