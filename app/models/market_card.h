#pragma once
// The cards of the skill market page: local skills, the built-in tools among
// them and the outside market's skills as the server relays them. A card is
// read once from its reply item and never changed.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/core/json.h"
#include "app/models/json_read.h"

namespace orbilune::app::models {

inline constexpr QStringView kBuiltinCardPrefix = u"builtin-";
inline constexpr QStringView kMarketCardPrefix = u"market-";

struct MarketCard {
  // "builtin-<id>", "market-<market id>", or a local skill's own id.
  QString id;
  // Market cards only: the id the install is asked for.
  QString marketId;
  QString name;
  QString author;
  QString desc;
  QString installs = QStringLiteral("-");
  double rating = 0.0;
  QString category = QStringLiteral("dev");
  bool isInstalled = false;
  bool operator==(const MarketCard&) const = default;
};

// The names (lower-cased) a skill of the server's list must have to count
// as a built-in tool.
extern const std::array<std::string_view, 15> kBuiltinSkillNames;
bool isBuiltinSkillName(const QString& name);

// One reply item each; an item of the wrong shape fails, and so does the
// whole reply it came in.
Read<MarketCard> toLocalCard(const core::Json& item);
Read<MarketCard> toBuiltinCard(const core::Json& item);
Read<MarketCard> toMarketCard(const core::Json& item);

// "dev", "ops", "data" or "design" from the tags and the name.
QString inferCategory(const QStringList& tags, const QString& name);
// "-" for none, else 999, 1.2k+, 2.5M+.
QString formatInstallCount(std::optional<int64_t> count);
// The rating as the page prints it: "-" at or below 0, else the shortest
// form with ".0" for whole values.
QString ratingText(double rating);

}  // namespace orbilune::app::models
