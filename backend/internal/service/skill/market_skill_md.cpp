/*
 * Reads and writes the market's Markdown form of a skill. The parser makes one pass over the
 * trimmed lines, remembering only whether it is between "---" lines and which section it is in.
 * The generator writes text that this parser can read back, and the JSON writer turns a parsed
 * definition into the form kept in a skill row.
 */
#include "internal/service/skill/market_skill_md.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "internal/service/skill/skill_triggers.h"
#include "pkg/platform/json/util.h"
#include "pkg/platform/json/value.h"
#include "pkg/platform/utf8.h"

namespace orbilune::service::skill {
namespace {

using platform::trimSpace;

// The rest of line after the first of the prefixes it starts with.
std::optional<std::string_view> after(std::string_view line, std::string_view plain, std::string_view bold) {
  if (line.starts_with(plain)) return line.substr(plain.size());
  if (line.starts_with(bold)) return line.substr(bold.size());
  return std::nullopt;
}

std::vector<std::string> splitAtCommas(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    // Empty parts are kept, so n commas always give n + 1 parts: "a,,b" gives "a", "" and "b", and
    // an empty text gives one empty string.
    const std::size_t comma = s.find(',', start);
    out.emplace_back(s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return out;
    start = comma + 1;
  }
}

// Without the stop character find returns npos, and substr then keeps the whole text.
std::string_view upTo(std::string_view s, char stop) { return s.substr(0, s.find(stop)); }

platform::Error tooMany(std::string_view what) {
  return platform::Error("ParseSkillMD: more than " + std::to_string(kMaxSkillMDEntries) + " " + std::string(what));
}

}  // namespace

platform::Result<SkillDefinition> ParseSkillMD(std::string_view content) {
  enum class Section { None, Actions, Triggers };
  SkillDefinition def;
  bool inFrontMatter = false;
  Section section = Section::None;

  std::size_t start = 0;
  // Runs at least once, and text after the final newline counts as a line too. On that last line
  // nl is npos, so start wraps to 0 below, which is harmless because the loop ends.
  for (bool last = false; !last;) {
    const std::size_t nl = content.find('\n', start);
    last = nl == std::string_view::npos;
    const std::string_view line = trimSpace(content.substr(start, last ? std::string_view::npos : nl - start));
    start = nl + 1;

    // Toggles at every "---" line, not just at the top of the text. The flag's one effect is that
    // "#" lines are skipped outside the markers.
    if (line == "---") {
      inFrontMatter = !inFrontMatter;
      continue;
    }
    // Section headings are tested before the general "#" skip, which would otherwise swallow them.
    // The match is by prefix, so "## Actions available" opens the section too.
    if (line.starts_with("## Actions") || line.starts_with("### Actions")) {
      section = Section::Actions;
      continue;
    }
    if (line.starts_with("## Triggers") || line.starts_with("### Triggers")) {
      section = Section::Triggers;
      continue;
    }
    if (!inFrontMatter && line.starts_with("#")) continue;
    // Field lines are tried before bullets, so "- **Name:** x" sets the name even inside the
    // Actions section. When a field is repeated, the last one wins.
    if (auto v = after(line, "Name:", "- **Name:**")) {
      def.Name = trimSpace(*v);
    } else if (auto v = after(line, "Description:", "- **Description:**")) {
      def.Description = trimSpace(*v);
    } else if (auto v = after(line, "Category:", "- **Category:**")) {
      def.Category = trimSpace(*v);
    } else if (auto v = after(line, "Tags:", "- **Tags:**")) {
      const std::string_view tags = trimSpace(*v);
      // Counted before splitting, so an oversized list is never built. 999 commas make 1000 tags
      // and pass; 1000 commas would make 1001 and fail.
      if (static_cast<std::size_t>(std::count(tags.begin(), tags.end(), ',')) >= kMaxSkillMDEntries) {
        return platform::fail(tooMany("tags"));
      }
      def.Tags = splitAtCommas(tags);
    } else if (section == Section::Actions && line.starts_with("- ")) {
      // Cuts at the first "(" and then at the first ":", so "- build(path): compile" and "- build:
      // compile" both give "build". Handler and Config stay empty.
      const std::string_view name = trimSpace(upTo(upTo(line.substr(2), '('), ':'));
      if (name.empty()) continue;
      if (def.Actions.size() == kMaxSkillMDEntries) return platform::fail(tooMany("actions"));
      def.Actions.push_back(SkillAction{std::string(name), "", {}});
    } else if (section == Section::Triggers && line.starts_with("- ")) {
      // Only "(" ends a trigger, so a colon stays part of it: "- note: now (rare)" gives "note:
      // now".
      const std::string_view trigger = trimSpace(upTo(line.substr(2), '('));
      if (trigger.empty()) continue;
      if (def.Triggers.size() == kMaxSkillMDEntries) return platform::fail(tooMany("triggers"));
      def.Triggers.emplace_back(trigger);
    }
  }
  if (def.Name.empty()) return platform::fail("ParseSkillMD: name field is required");
  return def;
}

std::string generateSKILLMDFromListing(const market::SkillListing& listing) {
  std::vector<std::string> triggers = extractTriggersFromDescription(listing.Description);
  if (triggers.empty()) triggers = {listing.Name};

  std::string md;
  const auto line = [&md](std::string_view a, std::string_view b = {}) {
    md.append(a).append(b).push_back('\n');
  };
  line("---");
  line("Name: ", listing.Name);
  line("Description: ", listing.Description);
  // ParseSkillMD ignores this list, since no section is open yet at this point. The triggers are
  // therefore written again under "## Triggers" below.
  line("Triggers:");
  for (const auto& t : triggers) line("  - ", t);
  if (!listing.Tags.empty()) {
    std::string joined;
    for (std::size_t i = 0; i < listing.Tags.size(); ++i) joined.append(i ? ", " : "").append(listing.Tags[i]);
    line("Tags: [", joined + "]");
  }
  line("---");
  line("");
  line("# ", listing.Name);
  line("");
  line(listing.Description);
  line("");
  line("## Actions");
  line("");
  // The parser cuts at the colon, so this line reads back as an action named "default".
  line("- default: 执行默认操作");
  line("");
  line("## Triggers");
  line("");
  for (const auto& t : triggers) line("- ", t);
  return md;
}

std::string skillDefinitionToJson(const SkillDefinition& definition) {
  using Json = nlohmann::ordered_json;
  Json out;
  out["name"] = definition.Name;
  out["description"] = definition.Description;
  // An explicit array makes an empty list print as [] and not as null.
  Json actions = Json::array();
  for (const auto& a : definition.Actions) {
    Json action;
    action["name"] = a.Name;
    action["handler"] = a.Handler;
    // ParseSkillMD leaves Config empty, so definitions that come from it have no "config" key.
    if (!a.Config.empty()) action["config"] = platform::json::toJson(platform::Value(a.Config));
    actions.push_back(std::move(action));
  }
  out["actions"] = std::move(actions);
  out["triggers"] = definition.Triggers;
  if (!definition.Category.empty()) out["category"] = definition.Category;
  if (!definition.Tags.empty()) out["tags"] = definition.Tags;
  return platform::json::dumpJson(out);
}

}  // namespace orbilune::service::skill
