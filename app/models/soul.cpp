#include "app/models/soul.h"

#include <array>
#include <utility>

namespace orbilune::app::models {

namespace {

const Json* find(const Json& obj, std::string_view key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace

Read<Soul> Soul::fromJson(const Json& json) {
  if (auto ok = requireObject(json, "Soul"); !ok) return std::unexpected(ok.error());
  Soul s;
  s.id = readText(json, "id");
  s.name = readText(json, "name");
  if (const Json* v = find(json, "persona")) {
    s.persona = textForm(*v);
  } else if (const Json* d = find(json, "description")) {
    s.persona = textForm(*d);
  } else {
    s.persona = readText(json, "decision_style");
  }
  if (const Json* v = find(json, "category")) {
    s.category = textForm(*v);
  } else if (const Json* tags = find(json, "tags")) {
    if (!tags->is_array()) return std::unexpected(std::string("Soul: tags: expected a list"));
    if (!tags->empty()) s.category = textForm(tags->front());
  }
  s.description = readText(json, "description");
  s.sourcePerson = readText(json, "source_person");
  if (auto it = json.find("traits"); it != json.end() && it->is_array()) {
    for (const Json& item : *it) s.traits.push_back(textForm(item));
  }
  s.decisionStyle = readText(json, "decision_style");
  s.communicationStyle = readText(json, "communication_style");
  auto uses = readWholeNumber(json, find(json, "uses") ? "uses" : "install_count");
  if (!uses) return std::unexpected("Soul: " + uses.error());
  s.uses = *uses;
  if (const Json* v = find(json, "rating")) {
    if (!v->is_number()) return std::unexpected(std::string("Soul: rating: expected a number"));
    s.rating = v->get<double>();
  }
  s.version = readText(json, "version");
  s.author = readText(json, "author");
  if (const Json* v = find(json, "is_installed")) {
    if (!v->is_boolean()) return std::unexpected(std::string("Soul: is_installed: expected a boolean"));
    s.isInstalled = v->get<bool>();
  }
  return s;
}

Json Soul::toJson() const {
  Json traitList = Json::array();
  for (const QString& t : traits) traitList.push_back(t.toStdString());
  Json j = Json::object();
  j["id"] = id.toStdString();
  j["name"] = name.toStdString();
  j["persona"] = persona.toStdString();
  j["category"] = category.toStdString();
  j["description"] = description.toStdString();
  j["source_person"] = sourcePerson.toStdString();
  j["traits"] = std::move(traitList);
  j["decision_style"] = decisionStyle.toStdString();
  j["communication_style"] = communicationStyle.toStdString();
  j["uses"] = uses;
  j["rating"] = rating;
  j["version"] = version.toStdString();
  j["author"] = author.toStdString();
  j["is_installed"] = isInstalled;
  return j;
}

QString Soul::categoryName() const {
  static const std::array<std::pair<const char*, const char*>, 9> kLabels = {{
      {"coder", "程序员"},
      {"designer", "设计师"},
      {"helper", "助手"},
      {"analyst", "分析师"},
      {"writer", "写作者"},
      {"战略", "战略家"},
      {"产品", "产品经理"},
      {"技术", "技术专家"},
      {"数据", "数据分析师"},
  }};
  for (const auto& [key, label] : kLabels) {
    if (category == QString::fromUtf8(key)) return QString::fromUtf8(label);
  }
  return QStringLiteral("通用");
}

}  // namespace orbilune::app::models
