#pragma once
// A persona ("soul") from the market, read leniently: text fields take the
// text form of any value.

#include <QString>
#include <QStringList>

#include <cstdint>

#include "app/models/record.h"

namespace orbilune::app::models {

// The category, else the first of the tags (a tags value that is not a
// list fails).
struct CategoryOrFirstTag {
  bool read(const Json& obj, std::string_view key, QString& out, std::string& error) const;
  Json write(const QString& value) const { return value.toStdString(); }
};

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

  static constexpr std::string_view kRecord = "Soul";
  static constexpr auto fields() {
    using S = Soul;
    return std::tuple{field("id", &S::id),
                      field("name", &S::name),
                      field("persona", &S::persona, rules::firstPresent(rules::text, "description", "decision_style")),
                      field("category", &S::category, CategoryOrFirstTag{}),
                      field("description", &S::description),
                      field("source_person", &S::sourcePerson),
                      field("traits", &S::traits),
                      field("decision_style", &S::decisionStyle),
                      field("communication_style", &S::communicationStyle),
                      field("uses", &S::uses, rules::firstPresent(rules::wholeNumber, "install_count")),
                      field("rating", &S::rating),
                      field("version", &S::version),
                      field("author", &S::author),
                      field("is_installed", &S::isInstalled)};
  }
  static Read<Soul> fromJson(const Json& json) { return readRecord<Soul>(json); }
  Json toJson() const { return writeRecord(*this); }
  // The Chinese label of category; "通用" for any category not listed.
  QString categoryName() const;
  bool operator==(const Soul&) const = default;
};

}  // namespace orbilune::app::models
