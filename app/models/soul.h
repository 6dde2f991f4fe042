#pragma once
// A persona ("soul") from the market, read leniently: text fields take the
// text form of any value.

#include <QString>
#include <QStringList>

#include <cstdint>

#include "app/models/json_read.h"

namespace orbilune::app::models {

struct Soul {
  QString id;
  QString name;
  QString persona;
  QString category = QStringLiteral("general");
  QString description;
  QString sourcePerson;
  QStringList traits;
  QString decisionStyle;
  QString communicationStyle;
  int64_t uses = 0;
  double rating = 0.0;
  QString version;
  QString author;
  bool isInstalled = false;

  static Read<Soul> fromJson(const Json& json);
  Json toJson() const;
  // The Chinese label of category; "通用" for any category not listed.
  QString categoryName() const;
  bool operator==(const Soul&) const = default;
};

}  // namespace orbilune::app::models
