#pragma once
// One entry of the agent catalogue the app ships; its JSON form is the item
// of an import request, in the server's key order.

#include <QString>

#include "app/models/record.h"

namespace orbilune::app::models {

struct ImportedAgent {
  QString id;
  QString name;
  QString roleDescription;
  QString category;
  QString color;
  QString persona;  // Markdown

  static constexpr std::string_view kRecord = "ImportedAgent";
  static constexpr auto fields() {
    using A = ImportedAgent;
    return std::tuple{field("id", &A::id),
                      field("name", &A::name),
                      field("role_description", &A::roleDescription),
                      field("category", &A::category),
                      field("persona", &A::persona),
                      field("color", &A::color)};
  }
  bool operator==(const ImportedAgent&) const = default;
};

}  // namespace orbilune::app::models
