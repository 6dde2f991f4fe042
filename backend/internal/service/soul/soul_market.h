#pragma once
// The soul market: ready-made agent personas, one Markdown file each, read
// once at start-up from the agent directory beside the working directory
// and served read-only afterwards. Installing one only acknowledges it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pkg/platform/json/field.h"

namespace orbilune::service::soul {

struct SoulPersona {
  std::string ID;  // the file name without ".md"; two directories may give the same one
  std::string Name;
  std::string Description;
  std::string SourcePerson;
  std::optional<std::vector<std::string>> Traits;  // none for a file
  std::string DecisionStyle;
  std::string CommunicationStyle;
  std::vector<std::string> Tags;  // the category of the file's directory
  double Rating = 5;
  int64_t InstallCount = 0;
  std::string Version = "1.0.0";
  std::string Author = "agency-agents-zh";
  std::string Persona;  // the whole file

  static constexpr auto fields() {
    namespace json = platform::json;
    using S = SoulPersona;
    return std::tuple{json::field("id", &S::ID),
                      json::field("name", &S::Name),
                      json::field("description", &S::Description),
                      json::field("source_person", &S::SourcePerson),
                      json::field("traits", &S::Traits),
                      json::field("decision_style", &S::DecisionStyle),
                      json::field("communication_style", &S::CommunicationStyle),
                      json::field("tags", &S::Tags),
                      json::field("rating", &S::Rating),
                      json::field("install_count", &S::InstallCount),
                      json::field("version", &S::Version),
                      json::field("author", &S::Author),
                      json::field("persona", &S::Persona)};
  }
};

// The first of ../../agent, ../agent, agent and ./agent that exists,
// relative to the working directory, as written; none when none does.
std::optional<std::filesystem::path> getAgentDir();

// The category of the first keyword (engineering, product, ... in table
// order) found anywhere in the lower-cased directory path; 通用 when none
// is. A plain substring search: "hr" also matches "three".
std::string getCategoryFromPath(std::string_view dirPath);

// The rest of the first "# " heading line, trimmed; without one, the id's
// words ("-" as a blank) each with its first character upper-cased.
std::string extractNameFromPersona(std::string_view content, std::string_view id);

// The first line after a "# " heading that is longer than 10 bytes and is
// no heading itself; past 100 bytes it keeps the whole characters of its
// first 100 bytes and gains "...". Without one: 智能体人格定义.
std::string extractDescriptionFromPersona(std::string_view content);

// Appends the personas below dir, depth first in name order. Directories
// named .git, scripts, examples or integrations and the collection's own
// documents (README.md, CATALOG.md, ...) are skipped, links are not
// followed, and an unreadable file is left out; a directory that cannot be
// listed is reported on stderr and left out.
void loadSoulsFromDirectory(const std::filesystem::path& dir, std::vector<SoulPersona>& souls);

// At most this many personas in one list answer.
inline constexpr std::size_t kSoulListLimit = 100;

class SoulMarket {
 public:
  // Reads the agent directory (getAgentDir) into the list and reports the
  // count on stderr; no directory leaves the list empty. Called once,
  // before the server listens; the list is read-only afterwards.
  void loadSouls();

  // The personas in load order whose name or description, lower-cased,
  // contains q lower-cased (every persona when q is empty), at most
  // kSoulListLimit of them.
  std::vector<SoulPersona> ListSouls(std::string_view q) const;

  // Whether some persona has exactly this id.
  bool hasSoul(std::string_view id) const;

 private:
  std::vector<SoulPersona> souls_;
};

}  // namespace orbilune::service::soul
