#pragma once
// The root routes the project chat page reads and calls: the sandbox
// configuration, the team of the project's id (or of the team list), the
// project's input files, deliverable folders and agents, adding the dev team
// and uploading a file. Project ids are percent-encoded as one segment.

#include <QList>
#include <QString>

#include <optional>
#include <variant>

#include "app/core/pending.h"
#include "app/models/project_chat_records.h"
#include "app/services/api_error.h"

namespace orbilune::app::services {

class ApiService;

template <class T>
using ProjectCall = core::Pending<T, ApiError>;

// The team a project id names.
struct ProjectTeam {
  QString name;
  QList<models::ChatAgent> members;
  bool operator==(const ProjectTeam&) const = default;
};

class ProjectChatService {
 public:
  explicit ProjectChatService(ApiService& api) : api_(api) {}

  // sandbox_base of GET /projects/sandbox-config in its text form; none
  // when the reply names none.
  ProjectCall<std::optional<QString>> sandboxBase();
  // The reply's team of GET /teams/:id; none when the reply has none.
  ProjectCall<std::optional<ProjectTeam>> team(const QString& projectId);
  // The name of the first team of GET /teams whose id is projectId.
  ProjectCall<std::optional<QString>> teamNameFromList(const QString& projectId);
  // The project's input files (a data list or a bare list); none for any
  // other reply or one bad entry.
  ProjectCall<std::optional<QList<models::ProjectFile>>> inputFiles(const QString& projectId);
  // The project's deliverable folders in reply order, entries that are no
  // object skipped; a missing time is the time of the reply.
  ProjectCall<QList<models::Artifact>> deliverables(const QString& projectId);
  // GET /projects/:id/agents; none when the reply has no agents list. A
  // bad entry fails the call.
  ProjectCall<std::optional<QList<models::ChatAgent>>> projectAgents(const QString& projectId);
  // POST /projects/:id/agents {team_id}.
  ProjectCall<std::monostate> addTeam(const QString& projectId, const QString& teamId);
  // The file as multipart part "file".
  ProjectCall<std::monostate> upload(const QString& projectId, const QString& localPath);

  // The id as one path segment.
  static QString segment(const QString& projectId);

 private:
  ApiService& api_;
};

}  // namespace orbilune::app::services
