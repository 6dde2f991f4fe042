#pragma once
// What the project chat page reads of the server: the project's input
// files, its deliverable folders and its members.

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

#include "app/models/record.h"

namespace orbilune::app::models {

// One input file of a project (the page counts them).
struct ProjectFile {
  QString path;
  QString name;
  int64_t size = 0;
  std::optional<QDateTime> updatedAt;

  static constexpr std::string_view kRecord = "ProjectFile";
  static constexpr auto fields() {
    return std::tuple{field("path", &ProjectFile::path), field("name", &ProjectFile::name),
                      field("size", &ProjectFile::size, rules::WholeNumber{}),
                      field("updated_at", &ProjectFile::updatedAt)};
  }
  bool operator==(const ProjectFile&) const = default;
};

// One deliverable folder of a project's output directory.
struct Artifact {
  QString name;
  std::optional<QDateTime> updatedAt;
  QString kind = QStringLiteral("产出文件夹");
  QString source = QStringLiteral("system");

  static constexpr std::string_view kRecord = "Artifact";
  static constexpr auto fields() {
    return std::tuple{field("name", &Artifact::name), field("updated_at", &Artifact::updatedAt)};
  }
  bool operator==(const Artifact&) const = default;
};

// One member of a project, as the project's agents list gives it (texts or
// absent).
struct ChatAgent {
  QString id;
  QString name;
  QString role;

  static constexpr std::string_view kRecord = "ChatAgent";
  static constexpr auto fields() {
    namespace strict = rules::strict;
    return std::tuple{field("id", &ChatAgent::id, strict::Text{}), field("name", &ChatAgent::name, strict::Text{}),
                      field("role", &ChatAgent::role, strict::Text{})};
  }
  bool operator==(const ChatAgent&) const = default;
};

}  // namespace orbilune::app::models
