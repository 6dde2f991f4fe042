/*
 * Converts a template's variables between their list and the JSON text of one column. The column
 * codec first reads the cell as text and then hands it to ParseVariables, which answers malformed
 * input with an empty list. SerializeVariables writes the text that ParseVariables reads back.
 */
#include "internal/model/task_template.h"

#include <nlohmann/json.hpp>

#include "pkg/platform/json/util.h"

namespace orbilune::model {

std::vector<TemplateVariable> ParseVariables(std::string_view text) {
  // The false turns exceptions off, so bad text gives a discarded value to test for.
  const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_array()) return {};
  // Sized up front so that a null element keeps its place as a default variable.
  std::vector<TemplateVariable> out(parsed.size());
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    const nlohmann::json& item = parsed[i];
    if (item.is_null()) continue;
    // One bad element drops the whole list: [{"name":"a"},3] gives none, not one.
    if (!item.is_object()) return {};
    TemplateVariable& v = out[i];
    namespace pj = platform::json;
    if (!pj::readField(item, "name", v.Name) || !pj::readField(item, "description", v.Description) ||
        !pj::readField(item, "default", v.Default) || !pj::readField(item, "required", v.Required)) {
      return {};
    }
  }
  return out;
}

std::string SerializeVariables(const std::vector<TemplateVariable>& variables) {
  // The ordered type keeps the keys as inserted; plain json would sort them, with default first.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const TemplateVariable& v : variables) {
    list.push_back(nlohmann::ordered_json{
        {"name", v.Name}, {"description", v.Description}, {"default", v.Default}, {"required", v.Required}});
  }
  return platform::json::dumpJson(list);
}

}  // namespace orbilune::model

namespace orbilune::platform::orm {

Result<void> Codec<std::vector<model::TemplateVariable>>::decode(const Cell& v,
                                                                 std::vector<model::TemplateVariable>& out) {
  std::string text;
  if (auto r = Codec<std::string>::decode(v, text); !r) return r;
  out = model::ParseVariables(text);
  return {};
}

}  // namespace orbilune::platform::orm
