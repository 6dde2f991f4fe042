/*
 * Fills a soul's category from its JSON, falling back to the first tag, and maps the stored text
 * to a Chinese display label.
 */
#include "app/models/soul.h"

#include <array>
#include <utility>

namespace orbilune::app::models {

bool CategoryOrFirstTag::read(const Json& obj, std::string_view key, QString& out, std::string& error) const {
  if (const Json* v = rules::member(obj, key)) {
    out = textForm(*v);
    return true;
  }
  const Json* tags = rules::member(obj, "tags");
  if (!tags) return true;
  if (!tags->is_array()) return (error = "tags: expected a list, got " + kindName(*tags), false);
  // An empty list leaves out untouched, so the field keeps its "general" default.
  if (!tags->empty()) out = textForm(tags->front());
  return true;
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
  // The comparison is exact and case-sensitive: "Coder" misses "coder" and gets the fallback
  // label.
  for (const auto& [key, label] : kLabels) {
    if (category == QString::fromUtf8(key)) return QString::fromUtf8(label);
  }
  return QStringLiteral("通用");
}

}  // namespace orbilune::app::models
