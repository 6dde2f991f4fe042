#pragma once
// A project's uploaded files: each one a file in the project's upload
// directory (below the upload root, one directory per project) and a row
// of sandbox_files. Also the listing of the directory a project works in:
// its team's sandbox, else its upload directory.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/model/sandbox_file.h"
#include "pkg/platform/context.h"
#include "pkg/platform/error.h"
#include "pkg/platform/fs/output_file.h"

namespace orbilune::config {
class DevTeamStore;
}
namespace orbilune::repository {
class ProjectAgentRepository;
class ProjectRepository;
class SandboxFileRepository;
}  // namespace orbilune::repository

namespace orbilune::service::project {

// The name an upload is stored under: 32 lower-case hex digits, then the
// extension of the client's file name (from its last "." after the last
// "/" or "\") when it is "." and 1 to 16 ASCII letters, digits, "_" or
// "-"; any other is dropped, so no name a file system reads otherwise
// (an alternate stream, a device) is ever made.
std::string storedUploadName(std::string_view hex32, std::string_view filename);

// A file's own name as a form gives it: its last element after "/".
std::string uploadFileName(std::string_view sent);

// An upload being written. Unless it is finished, going out of scope
// removes its file, so a failed upload leaves no stored copy.
class PendingUpload {
 public:
  // The moved-from upload no longer owns the file.
  PendingUpload(PendingUpload&& o) noexcept;
  PendingUpload& operator=(PendingUpload&&) = delete;
  ~PendingUpload();

  // "failed to write file" when the disk refuses.
  platform::Result<void> write(std::string_view bytes);
  std::int64_t size() const { return size_; }
  const std::string& path() const { return path_; }

 private:
  friend class UploadService;
  PendingUpload(platform::fs::OutputFile file, std::string path, std::string projectID, std::string filename)
      : file_(std::move(file)), path_(std::move(path)), projectID_(std::move(projectID)),
        filename_(std::move(filename)) {}
  std::optional<platform::fs::OutputFile> file_;
  std::string path_;
  std::string projectID_;
  std::string filename_;
  std::int64_t size_ = 0;
  bool kept_ = false;
};

// One entry of a listed directory.
struct DirFile {
  std::string name;
  std::string path;  // the listed directory joined with the name
  std::int64_t size = 0;
  bool isDir = false;
  std::string updatedAt;  // RFC 3339 to the second, at the local offset
};

class UploadService {
 public:
  // uploadRoot gives the upload root, worked out anew on every use.
  UploadService(std::shared_ptr<repository::ProjectRepository> projects,
                std::shared_ptr<repository::SandboxFileRepository> files,
                std::shared_ptr<repository::ProjectAgentRepository> projectAgents,
                std::shared_ptr<const config::DevTeamStore> teams, std::function<std::string()> uploadRoot);

  platform::Result<bool> ProjectExists(const platform::Context& ctx, const std::string& projectID) const;

  // The project's upload directory, made with its missing parents (0755);
  // "failed to create sandbox directory: <reason>" when it cannot be, a
  // project id that is not a plain name among them.
  platform::Result<std::string> sandboxDir(const std::string& projectID) const;

  // The upload directory made and a new file in it under a fresh stored
  // name (0666 before the umask): "failed to create sandbox directory: …"
  // or "failed to create destination file". filename is the client's.
  platform::Result<PendingUpload> StartUpload(const std::string& projectID, std::string filename) const;
  // Closes the file and stores its row; on any failure the file is removed
  // ("failed to write file", or the store's error).
  platform::Result<model::SandboxFile> FinishUpload(const platform::Context& ctx, PendingUpload upload) const;

  // Newest first; none when the project does not exist.
  platform::Result<std::optional<std::vector<model::SandboxFile>>> List(const platform::Context& ctx,
                                                                       const std::string& projectID) const;
  // Removes the file (one already gone is fine), then the row. False when
  // no upload has the id in that project; a file that cannot be removed
  // fails as "failed to delete file from disk" and keeps the row.
  platform::Result<bool> Delete(const platform::Context& ctx, const std::string& projectID,
                                const std::string& fileID) const;

  // The sandbox of the team of the project's first agent as configured,
  // else the project's upload directory, made when missing.
  platform::Result<std::string> resolveTeamSandboxDir(const platform::Context& ctx,
                                                      const std::string& projectID) const;
  // That directory's entries one level deep, in name order; entries whose
  // details cannot be read are left out. None when the project id is not a
  // plain name (nothing is made then); "failed to read sandbox directory: …".
  platform::Result<std::optional<std::vector<DirFile>>> ListSandboxDirFiles(const platform::Context& ctx,
                                                                           const std::string& projectID) const;

 private:
  const std::shared_ptr<repository::ProjectRepository> projects_;
  const std::shared_ptr<repository::SandboxFileRepository> files_;
  const std::shared_ptr<repository::ProjectAgentRepository> projectAgents_;
  const std::shared_ptr<const config::DevTeamStore> teams_;
  const std::function<std::string()> uploadRoot_;
};

}  // namespace orbilune::service::project
