/*
 * Wraps the routes of the project chat page, turning each reply into typed records inside a
 * transform callback. A failed request passes its ApiError on unchanged. Replies of an unexpected
 * shape are treated per route: some give an empty optional or an empty list, others become an
 * ApiError made by badShape, so a caller has to know which of these its call uses. The calls share
 * no state beyond the API client and may be made in any order.
 */
#include "app/services/project_chat_service.h"

#include <QDateTime>
#include <QUrl>

#include "app/models/json_read.h"
#include "app/services/api_service.h"

namespace orbilune::app::services {

namespace {

using core::Json;

// The result type of the transform callbacks: a value or the ApiError to pass on.
template <class T>
using Outcome = std::expected<T, ApiError>;

// A reply whose body is not what the route gives, as a call failure.
ApiError badShape(const std::string& why) {
  // Uses the same error type as a failed request, so callers handle both on one path; the detail
  // says which record was wrong.
  ApiError e;
  e.kind = ApiError::Kind::UnreadableBody;
  e.detail = QString::fromStdString(why);
  return e;
}

}  // namespace

// Turns "a/b" into "a%2Fb". The result may hold a percent sign followed by a digit, which
// QString::arg reads as a place marker, so a path below fills its %1 with one arg call; a second
// arg chained after it could replace part of the id.
QString ProjectChatService::segment(const QString& projectId) {
  return QString::fromLatin1(QUrl::toPercentEncoding(projectId));
}

ProjectCall<std::optional<QString>> ProjectChatService::sandboxBase() {
  return api_.get(QStringLiteral("/projects/sandbox-config"))
      .transform<std::optional<QString>>([](const ApiCall::Outcome& r) -> Outcome<std::optional<QString>> {
        if (!r) return std::unexpected(r.error());
        // Only an absent key gives none. A key that is present, even with null, gives a set
        // optional holding whatever readText makes of it.
        if (!r->data.is_object() || !r->data.contains("sandbox_base")) return std::optional<QString>();
        return std::optional<QString>(models::readText(r->data, "sandbox_base"));
      });
}

ProjectCall<std::optional<ProjectTeam>> ProjectChatService::team(const QString& projectId) {
  return api_.get(QStringLiteral("/teams/") + segment(projectId))
      .transform<std::optional<ProjectTeam>>([](const ApiCall::Outcome& r) -> Outcome<std::optional<ProjectTeam>> {
        if (!r) return std::unexpected(r.error());
        if (!r->data.is_object()) return std::optional<ProjectTeam>();
        const auto team = r->data.find("team");
        // A missing team is an answer, not an error: the optional is empty and the call succeeds.
        if (team == r->data.end() || !team->is_object()) return std::optional<ProjectTeam>();
        ProjectTeam out;
        out.name = models::readText(*team, "name");
        // Without a members array the team is still returned, with no members. Inside the array
        // the rule is strict: one entry that is no object fails the call.
        if (auto members = team->find("members"); members != team->end() && members->is_array()) {
          for (const Json& m : *members) {
            if (!m.is_object()) return std::unexpected(badShape("team member: expected an object"));
            out.members.push_back(models::ChatAgent{models::readText(m, "id"), models::readText(m, "name"),
                                                    models::readText(m, "role")});
          }
        }
        return std::optional<ProjectTeam>(out);
      });
}

ProjectCall<std::optional<QString>> ProjectChatService::teamNameFromList(const QString& projectId) {
  // The id is captured by value because the reply is handled after the caller's reference may be
  // gone.
  return api_.get(QStringLiteral("/teams"))
      .transform<std::optional<QString>>([projectId](const ApiCall::Outcome& r) -> Outcome<std::optional<QString>> {
        if (!r) return std::unexpected(r.error());
        if (!r->data.is_object()) return std::optional<QString>();
        const auto teams = r->data.find("teams");
        if (teams == r->data.end() || !teams->is_array()) return std::optional<QString>();
        for (const Json& t : *teams) {
          // The id must be a JSON string: a numeric 7 does not match the project id "7". The
          // Json() default covers entries without an id, and entries that are no object are passed
          // over.
          if (t.is_object() && t.value("id", Json()).is_string() && models::readText(t, "id") == projectId) {
            return std::optional<QString>(models::readText(t, "name"));
          }
        }
        return std::optional<QString>();
      });
}

ProjectCall<std::optional<QList<models::ProjectFile>>> ProjectChatService::inputFiles(const QString& projectId) {
  using Files = std::optional<QList<models::ProjectFile>>;
  return api_.get(QStringLiteral("/api/projects/%1/sandbox-files").arg(segment(projectId)))
      .transform<Files>([](const ApiCall::Outcome& r) -> Outcome<Files> {
        if (!r) return std::unexpected(r.error());
        // Points into the reply, either at the body itself or at its data member, and is used only
        // within this callback. It stays null for every other shape.
        const Json* list = nullptr;
        if (r->data.is_array()) {
          list = &r->data;
        } else if (r->data.is_object()) {
          if (auto d = r->data.find("data"); d != r->data.end() && d->is_array()) list = &*d;
        }
        if (!list) return Files();
        QList<models::ProjectFile> files;
        for (const Json& entry : *list) {
          auto file = models::readRecord<models::ProjectFile>(entry);
          // One unreadable entry drops the whole list to none without an error, while deliverables
          // and projectAgents fail the call in that case.
          if (!file) return Files();
          // A file without a time gets the moment its entry is handled, so later code finds a time
          // set on every file.
          if (!file->updatedAt) file->updatedAt = QDateTime::currentDateTime();
          files.push_back(*file);
        }
        return Files(files);
      });
}

ProjectCall<QList<models::Artifact>> ProjectChatService::deliverables(const QString& projectId) {
  return api_.get(QStringLiteral("/api/projects/%1/artifact-output-folders").arg(segment(projectId)))
      .transform<QList<models::Artifact>>([](const ApiCall::Outcome& r) -> Outcome<QList<models::Artifact>> {
        if (!r) return std::unexpected(r.error());
        QList<models::Artifact> out;
        // This route has no "none": a body without a folders array gives an empty list, which a
        // caller can't tell from a project without deliverables.
        if (!r->data.is_object()) return out;
        const auto folders = r->data.find("folders");
        if (folders == r->data.end() || !folders->is_array()) return out;
        for (const Json& entry : *folders) {
          if (!entry.is_object()) continue;
          auto a = models::readRecord<models::Artifact>(entry);
          // Entries that are no object were skipped above, but an object that can't be read as an
          // Artifact fails the call.
          if (!a) return std::unexpected(badShape(a.error()));
          if (!a->updatedAt) a->updatedAt = QDateTime::currentDateTime();
          out.push_back(*a);
        }
        return out;
      });
}

ProjectCall<std::optional<QList<models::ChatAgent>>> ProjectChatService::projectAgents(const QString& projectId) {
  using Agents = std::optional<QList<models::ChatAgent>>;
  return api_.get(QStringLiteral("/projects/%1/agents").arg(segment(projectId)))
      .transform<Agents>([](const ApiCall::Outcome& r) -> Outcome<Agents> {
        if (!r) return std::unexpected(r.error());
        if (!r->data.is_object()) return Agents();
        const auto agents = r->data.find("agents");
        // None means that the reply had no agents array; an empty array gives a set optional with
        // an empty list.
        if (agents == r->data.end() || !agents->is_array()) return Agents();
        QList<models::ChatAgent> out;
        for (const Json& entry : *agents) {
          auto a = models::readRecord<models::ChatAgent>(entry);
          if (!a) return std::unexpected(badShape(a.error()));
          out.push_back(*a);
        }
        return Agents(out);
      });
}

ProjectCall<std::monostate> ProjectChatService::addTeam(const QString& projectId, const QString& teamId) {
  // The nested braces build the object {"team_id": "..."}, not an array.
  return api_.post(QStringLiteral("/projects/%1/agents").arg(segment(projectId)), Json{{"team_id", teamId.toStdString()}})
      .transform<std::monostate>([](const ApiCall::Outcome& r) -> Outcome<std::monostate> {
        if (!r) return std::unexpected(r.error());
        return std::monostate{};
      });
}

ProjectCall<std::monostate> ProjectChatService::upload(const QString& projectId, const QString& localPath) {
  return api_.uploadFile(QStringLiteral("/api/projects/%1/upload").arg(segment(projectId)), localPath)
      .transform<std::monostate>([](const ApiCall::Outcome& r) -> Outcome<std::monostate> {
        // The reply's body is not read, so a caller that wants the new file in its list has to
        // call inputFiles again.
        if (!r) return std::unexpected(r.error());
        return std::monostate{};
      });
}

}  // namespace orbilune::app::services
