#include "internal/repository/record_json.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "pkg/platform/float_text.h"
#include "pkg/platform/json_escape.h"

namespace orbilune::repository {
namespace {

// Builds one JSON object with its keys in the order they are added.
class ObjectWriter {
 public:
  ObjectWriter& str(std::string_view key, std::string_view v) {
    platform::appendJsonString(name(key), v);
    return *this;
  }
  ObjectWriter& optStr(std::string_view key, const std::optional<std::string>& v) {
    if (v) str(key, *v);
    return *this;
  }
  ObjectWriter& num(std::string_view key, std::int64_t v) {
    name(key) += std::to_string(v);
    return *this;
  }
  ObjectWriter& real(std::string_view key, double v) {
    name(key) += platform::formatFloatJson(v);
    return *this;
  }
  ObjectWriter& boolean(std::string_view key, bool v) {
    name(key) += v ? "true" : "false";
    return *this;
  }
  ObjectWriter& time(std::string_view key, const model::DateTime& v) {
    name(key) += v.MarshalJSON();
    return *this;
  }
  ObjectWriter& optTime(std::string_view key, const std::optional<model::DateTime>& v) {
    if (v) time(key, *v);
    return *this;
  }
  // Bytes as they are; none give null. Reading never yields present-but-empty
  // bytes, and splicing nothing would break the document, so that is null too.
  ObjectWriter& raw(std::string_view key, const model::RawJson& v) {
    name(key) += (v && !v->empty()) ? *v : std::string("null");
    return *this;
  }
  ObjectWriter& rawOmitEmpty(std::string_view key, const model::RawJson& v) {
    if (v && !v->empty()) raw(key, v);
    return *this;
  }
  std::string done() {
    out_ += '}';
    return std::move(out_);
  }

 private:
  std::string& name(std::string_view key) {
    out_ += first_ ? "" : ",";
    first_ = false;
    platform::appendJsonString(out_, key);
    out_ += ':';
    return out_;
  }
  std::string out_ = "{";
  bool first_ = true;
};

}  // namespace

std::string toJson(const Agent& a) {
  return ObjectWriter()
      .str("id", a.ID)
      .str("name", a.Name)
      .str("role_description", a.RoleDescription)
      .str("status", a.Status)
      .num("max_load", a.MaxLoad)
      .num("current_load", a.CurrentLoad)
      .str("team_id", a.TeamID)
      .str("soul_id", a.SoulID)
      .str("persona", a.Persona)
      .time("created_at", a.CreatedAt)
      .time("updated_at", a.UpdatedAt)
      .done();
}

std::string toJson(const Project& p) {
  return ObjectWriter()
      .str("id", p.ID)
      .str("name", p.Name)
      .str("description", p.Description)
      .time("created_at", p.CreatedAt)
      .time("updated_at", p.UpdatedAt)
      .done();
}

std::string toJson(const ProjectAgent& m) {
  return ObjectWriter()
      .str("project_id", m.ProjectID)
      .str("agent_id", m.AgentID)
      .time("joined_at", m.JoinedAt)
      .done();
}

std::string toJson(const Task& t) {
  return ObjectWriter()
      .str("id", t.ID)
      .str("project_id", t.ProjectID)
      .optStr("assignee_id", t.AssigneeID)
      .str("type", t.Type)
      .str("status", t.Status)
      .num("priority", t.Priority)
      .num("retry_count", t.RetryCount)
      .num("max_retries", t.MaxRetries)
      .raw("payload", t.Payload)
      .rawOmitEmpty("result", t.Result)
      .optStr("error", t.Error)
      .optStr("output_address", t.OutputAddress)
      .time("created_at", t.CreatedAt)
      .optTime("started_at", t.StartedAt)
      .optTime("completed_at", t.CompletedAt)
      .done();
}

std::string toJson(const Skill& s) {
  return ObjectWriter()
      .str("id", s.ID)
      .str("name", s.Name)
      .str("description", s.Description)
      .raw("definition", s.Definition)
      .boolean("enabled", s.Enabled)
      .time("created_at", s.CreatedAt)
      .time("updated_at", s.UpdatedAt)
      .done();
}

std::string toJson(const AgentSkill& a) {
  return ObjectWriter()
      .str("agent_id", a.AgentID)
      .str("skill_id", a.SkillID)
      .rawOmitEmpty("config", a.Config)
      .done();
}

std::string toJson(const SandboxFile& f) {
  return ObjectWriter()
      .str("id", f.ID)
      .str("project_id", f.ProjectID)
      .str("filename", f.Filename)
      .str("path", f.Path)
      .num("size", f.Size)
      .time("created_at", f.CreatedAt)
      .done();
}

std::string toJson(const ProjectArtifact& a) {
  return ObjectWriter()
      .str("id", a.ID)
      .str("project_id", a.ProjectID)
      .str("category", a.Category)
      .str("name", a.Name)
      .str("file_path", a.FilePath)
      .num("file_size", a.FileSize)
      .str("description", a.Description)
      .str("creator", a.Creator)
      .time("created_at", a.CreatedAt)
      .time("updated_at", a.UpdatedAt)
      .done();
}

std::string toJson(const KeyValueModel& kv) {
  return ObjectWriter()
      .str("key", kv.Key)
      .str("value", kv.Value)
      .str("updated_at", kv.UpdatedAt)
      .done();
}

std::string toJson(const model::ExperienceItem& e) {
  return ObjectWriter()
      .str("id", e.ID)
      .str("type", e.Type)
      .str("category", e.Category)
      .str("content", e.Content)
      .str("tags", e.Tags)
      .num("frequency", e.Frequency)
      .str("created_at", e.CreatedAt)
      .str("last_updated", e.LastUpdated)
      .done();
}

std::string toJson(const model::ExperienceSummary& s) {
  return ObjectWriter()
      .str("id", s.ID)
      .str("date", s.Date)
      .num("total_tasks", s.TotalTasks)
      .real("success_rate", s.SuccessRate)
      .str("key_insights", s.KeyInsights)
      .str("created_at", s.CreatedAt)
      .done();
}

}  // namespace orbilune::repository
