/*
 * Takes an upload from its first byte to a stored row, and lists or deletes what was stored.
 * StartUpload makes the project's directory and a new file in it, the caller feeds bytes through
 * PendingUpload::write, and FinishUpload closes the file, inserts the row and only then marks the
 * upload as kept. Until that mark is set the PendingUpload owns the file on disk and its
 * destructor removes it, so an early return needs no cleanup of its own. Directory listing goes
 * another way: it reads the team's configured sandbox when there is one, otherwise the upload
 * directory.
 */
#include "internal/service/project/project_uploads.h"

#include <algorithm>
#include <utility>

#include "internal/repository/project_agent_repository.h"
#include "internal/repository/project_repository.h"
#include "internal/repository/sandbox_file_repository.h"
#include "internal/service/common/path_text.h"
#include "internal/service/project/team_sandbox_dir.h"
#include "pkg/platform/format.h"
#include "pkg/platform/fs/directory.h"
#include "pkg/platform/fs/file.h"
#include "pkg/platform/os_error.h"
#include "pkg/platform/text.h"

namespace orbilune::service::project {

namespace {

using platform::Context;
using platform::Error;
using platform::Result;

constexpr unsigned kUploadDirMode = 0755;
constexpr unsigned kUploadFileMode = 0666;
constexpr std::size_t kMaxExtensionChars = 16;

bool extensionChar(char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' || ch == '-';
}

// A UUID's text is 36 characters, 4 of them hyphens; dropping those leaves the 32 digits a stored
// name starts with.
std::string hexOfUUID(const std::string& uuid) {
  std::string hex;
  hex.reserve(32);
  for (const char ch : uuid) {
    if (ch != '-') hex += ch;
  }
  return hex;
}

}  // namespace

std::string storedUploadName(std::string_view hex32, std::string_view filename) {
  std::string name(hex32);
  // Both separators count on every platform, so the dot in "dir.v2\readme" is not taken for the
  // start of an extension.
  const auto lastSeparator = filename.find_last_of("/\\");
  const auto base = lastSeparator == std::string_view::npos ? filename : filename.substr(lastSeparator + 1);
  const auto dot = base.rfind('.');
  if (dot == std::string_view::npos) return name;
  const auto ext = base.substr(dot);
  // ext still has its dot: size 1 is a lone dot, and 17 is the longest kept, the dot plus 16
  // characters.
  if (ext.size() < 2 || ext.size() > kMaxExtensionChars + 1) return name;
  if (!std::all_of(ext.begin() + 1, ext.end(), extensionChar)) return name;
  name += ext;
  return name;
}

// Only "/" separates here, unlike in storedUploadName, so a backslash stays in the answer.
// Trailing slashes go first: "a/dir//" becomes "a/dir" and then "dir", while a string of nothing
// but slashes shrinks to "/".
std::string uploadFileName(std::string_view sent) {
  if (sent.empty()) return {};
  while (sent.size() > 1 && sent.back() == '/') sent.remove_suffix(1);
  if (sent == "/") return "/";
  const auto slash = sent.rfind('/');
  return std::string(slash == std::string_view::npos ? sent : sent.substr(slash + 1));
}

PendingUpload::PendingUpload(PendingUpload&& o) noexcept
    : file_(std::move(o.file_)),
      path_(std::move(o.path_)),
      projectID_(std::move(o.projectID_)),
      filename_(std::move(o.filename_)),
      size_(o.size_),
      kept_(o.kept_) {
  // A moved-from std::optional still holds a value, so it is emptied by hand; kept_ then stops the
  // source's destructor from removing the file that the new object now owns.
  o.file_.reset();
  o.kept_ = true;
}

PendingUpload::~PendingUpload() {
  if (kept_) return;
  // The handle is let go before the removal, since some platforms refuse to remove an open file.
  // The removal's result is dropped because a destructor has nobody to report it to.
  file_.reset();
  (void)platform::fs::removeFile(path_);
}

Result<void> PendingUpload::write(std::string_view bytes) {
  if (!file_ || !file_->write(bytes)) return platform::fail(Error("failed to write file"));
  size_ += static_cast<std::int64_t>(bytes.size());
  return {};
}

UploadService::UploadService(std::shared_ptr<repository::ProjectRepository> projects,
                             std::shared_ptr<repository::SandboxFileRepository> files,
                             std::shared_ptr<repository::ProjectAgentRepository> projectAgents,
                             std::shared_ptr<const config::DevTeamStore> teams, std::function<std::string()> uploadRoot)
    : projects_(std::move(projects)),
      files_(std::move(files)),
      projectAgents_(std::move(projectAgents)),
      teams_(std::move(teams)),
      uploadRoot_(std::move(uploadRoot)) {}

Result<bool> UploadService::ProjectExists(const Context& ctx, const std::string& projectID) const {
  auto found = projects_->GetByID(ctx, projectID);
  if (!found) return platform::fail(found.error());
  return found->has_value();
}

Result<std::string> UploadService::sandboxDir(const std::string& projectID) const {
  // An id from the path or a row names one directory below the root, never
  // the root itself, a parent, a drive or a device.
  if (!common::isPlainName(projectID)) {
    return platform::fail(
        platform::errorf("failed to create sandbox directory: %w", platform::errorf("invalid project id %q", projectID)));
  }
  std::string dir = common::joinPath(uploadRoot_(), projectID);
  // The answer carries the reason, never the server's path; the cause keeps it.
  if (auto made = platform::fs::makeDirs(dir, kUploadDirMode, kUploadDirMode); !made) {
    return platform::fail(
        Error("failed to create sandbox directory: " + platform::reasonWithoutPath(made.error()), made.error()));
  }
  return dir;
}

Result<PendingUpload> UploadService::StartUpload(const std::string& projectID, std::string filename) const {
  auto dir = sandboxDir(projectID);
  if (!dir) return platform::fail(dir.error());
  std::string path = common::joinPath(*dir, storedUploadName(hexOfUUID(platform::newUUIDv4()), filename));
  auto file = platform::fs::OutputFile::create(path, kUploadFileMode);
  if (!file) return platform::fail(Error("failed to create destination file", file.error()));
  return PendingUpload(std::move(*file), std::move(path), projectID, std::move(filename));
}

// upload is taken by value, so a return that leaves kept_ false removes the file as the parameter
// is destroyed.
Result<model::SandboxFile> UploadService::FinishUpload(const Context& ctx, PendingUpload upload) const {
  // A close that fails counts as a failed write, so no row is stored for a file whose last bytes
  // may not have reached the disk.
  if (!upload.file_ || !upload.file_->close()) return platform::fail(Error("failed to write file"));
  model::SandboxFile row{.ID = platform::newUUIDv4(),
                         .ProjectID = upload.projectID_,
                         .Filename = upload.filename_,
                         .Path = upload.path_,
                         .Size = upload.size_};
  if (auto stored = files_->Create(ctx, row); !stored) return platform::fail(stored.error());
  upload.kept_ = true;
  return row;
}

Result<std::optional<std::vector<model::SandboxFile>>> UploadService::List(const Context& ctx,
                                                                          const std::string& projectID) const {
  auto exists = ProjectExists(ctx, projectID);
  if (!exists) return platform::fail(exists.error());
  if (!*exists) return std::nullopt;
  auto rows = files_->ListByProject(ctx, projectID);
  if (!rows) return platform::fail(rows.error());
  return std::move(*rows);
}

Result<bool> UploadService::Delete(const Context& ctx, const std::string& projectID, const std::string& fileID) const {
  auto found = files_->GetByID(ctx, fileID);
  if (!found) return platform::fail(found.error());
  // Another project's upload is not there for this path.
  if (!*found || (*found)->ProjectID != projectID) return false;
  // The file goes before the row, so a failure in between leaves a row without a file and not a
  // file without a row. A second call then finds the file gone, accepts that and tries the row
  // again.
  if (auto removed = platform::fs::removeFile((*found)->Path); !removed && !platform::isNotExist(removed.error())) {
    return platform::fail(Error("failed to delete file from disk", removed.error()));
  }
  if (auto deleted = files_->Delete(ctx, fileID); !deleted) return platform::fail(deleted.error());
  return true;
}

Result<std::string> UploadService::resolveTeamSandboxDir(const Context& ctx, const std::string& projectID) const {
  // Both dependencies may be null, and an empty answer covers the ways of having no team
  // directory. The team's directory is returned as configured and not created here; just the
  // fallback is made.
  if (projectAgents_ && teams_) {
    std::string team = teamSandboxDirOf(ctx, *projectAgents_, *teams_, projectID);
    if (!team.empty()) return team;
  }
  return sandboxDir(projectID);
}

Result<std::optional<std::vector<DirFile>>> UploadService::ListSandboxDirFiles(const Context& ctx,
                                                                              const std::string& projectID) const {
  // Checked first because a team directory could otherwise be listed for such an id, and
  // sandboxDir would report an error where the answer should be none.
  if (!common::isPlainName(projectID)) return std::nullopt;
  auto dir = resolveTeamSandboxDir(ctx, projectID);
  if (!dir) return platform::fail(dir.error());
  auto entries = platform::fs::readDir(*dir);
  if (!entries) {
    return platform::fail(
        Error("failed to read sandbox directory: " + platform::reasonWithoutPath(entries.error()), entries.error()));
  }
  std::vector<DirFile> out;
  out.reserve(entries->size());
  for (const auto& e : *entries) {
    std::string path = common::joinPath(*dir, e.name);
    // lstat describes a symbolic link itself rather than its target. An entry that vanished since
    // readDir fails here and is skipped, so one lost file does not fail the whole listing.
    auto info = platform::fs::lstat(path);
    if (!info) continue;
    out.push_back({.name = e.name,
                   .path = std::move(path),
                   .size = static_cast<std::int64_t>(info->size),
                   .isDir = e.isDirectory,
                   .updatedAt = platform::rfc3339Local(info->modTime)});
  }
  return out;
}

}  // namespace orbilune::service::project
