/*
 * Turns the items of skill list replies into MarketCard values and derives the texts and category
 * shown on them. Local and built-in items share one reader, and their public functions then add
 * the author and, for built-ins, the id prefix. Market items have their own stricter path, which
 * ends by formatting the install count and inferring the category. The first key of a wrong kind
 * ends the read with an error that names record and key, so a half-filled card is not returned.
 */
#include "app/models/market_card.h"

#include <algorithm>

namespace orbilune::app::models {

// Entries must be lower case, since only the looked-up name is lowered. The count must match the
// list here and in the header: with too few entries the rest would be empty views, and an empty
// name would count as built-in.
const std::array<std::string_view, 15> kBuiltinSkillNames = {
    "file_reader", "code_executor", "web_search",     "shell_command", "file_writer",
    "api_caller",  "skill_searcher", "git",           "docker",        "code-review",
    "database",    "api-designer",   "test-generator", "documentation", "cicd"};

bool isBuiltinSkillName(const QString& name) {
  const std::string lower = name.toLower().toStdString();
  // The whole name must match: "Git" is found as "git", while "code_review" does not match
  // "code-review".
  return std::ranges::find(kBuiltinSkillNames, lower) != kBuiltinSkillNames.end();
}

namespace {

// A text key: absent or null is the fallback, a string is itself, any
// other kind fails.
Read<QString> strictText(const core::Json& item, std::string_view record, std::string_view key,
                         const QString& fallback = {}) {
  const auto it = item.find(key);
  // The fallback stands in only for an absent or null key. An empty string is returned as it is,
  // so an author of "" does not become the default author.
  if (it == item.end() || it->is_null()) return fallback;
  if (!it->is_string()) return std::unexpected(std::string(record) + ": " + std::string(key) + ": expected a string, got " + kindName(*it));
  return QString::fromStdString(it->get<std::string>());
}

// Gives texts such as "MarketSkill: rating: expected a number, got ..." in the same shape as
// strictText's errors.
std::string fault(std::string_view record, std::string_view key, const char* want, const core::Json& got) {
  return std::string(record) + ": " + std::string(key) + ": expected " + want + ", got " + kindName(got);
}

// A local or built-in card: id and texts.
Read<MarketCard> toServerCard(const core::Json& item, std::string_view record) {
  if (auto object = requireObject(item, record); !object) return std::unexpected(object.error());
  MarketCard card;
  // The server's ids are texts; a numeric id is still an id.
  if (const auto id = item.find("id"); id != item.end() && id->is_number_integer()) {
    card.id = textForm(*id);
  } else {
    auto text = strictText(item, record, "id");
    if (!text) return std::unexpected(text.error());
    card.id = *text;
  }
  auto name = strictText(item, record, "name");
  if (!name) return std::unexpected(name.error());
  auto desc = strictText(item, record, "description");
  if (!desc) return std::unexpected(desc.error());
  card.name = *name;
  card.desc = *desc;
  return card;
}

}  // namespace

Read<MarketCard> toLocalCard(const core::Json& item) {
  auto card = toServerCard(item, "LocalSkill");
  if (card) card->author = QStringLiteral("本地");
  return card;
}

Read<MarketCard> toBuiltinCard(const core::Json& item) {
  auto card = toServerCard(item, "BuiltinSkill");
  if (!card) return card;
  // The prefix goes on after the read, so id 7 becomes "builtin-7" and stays apart from a local
  // skill whose id is 7.
  card->id = kBuiltinCardPrefix.toString() + card->id;
  card->author = QStringLiteral("内置");
  return card;
}

Read<MarketCard> toMarketCard(const core::Json& item) {
  constexpr std::string_view record = "MarketSkill";
  if (auto object = requireObject(item, record); !object) return std::unexpected(object.error());
  MarketCard card;
  auto marketId = strictText(item, record, "market_id");
  if (!marketId) return std::unexpected(marketId.error());
  // An empty market_id counts as missing, and only then is id looked at, so a malformed id does no
  // harm beside a filled market_id. Both keys must hold strings: the numeric id that toServerCard
  // accepts fails here.
  if (marketId->isEmpty()) {
    marketId = strictText(item, record, "id");
    if (!marketId) return std::unexpected(marketId.error());
  }
  auto name = strictText(item, record, "name");
  if (!name) return std::unexpected(name.error());
  auto author = strictText(item, record, "author", QStringLiteral("社区"));
  if (!author) return std::unexpected(author.error());
  auto desc = strictText(item, record, "description");
  if (!desc) return std::unexpected(desc.error());

  // Stays empty when the key is absent or null, so that an unknown count prints "-" while a real 0
  // prints "0".
  std::optional<int64_t> installs;
  if (const auto it = item.find("install_count"); it != item.end() && !it->is_null()) {
    if (!it->is_number_integer()) return std::unexpected(fault(record, "install_count", "an integer", *it));
    // An unsigned value may exceed what int64_t holds, and a plain cast would turn it negative. It
    // is capped first, so 9223372036854775808 becomes 9223372036854775807.
    installs = it->is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(it->get<uint64_t>(), INT64_MAX))
                                        : it->get<int64_t>();
  }
  if (const auto it = item.find("rating"); it != item.end() && !it->is_null()) {
    if (!it->is_number()) return std::unexpected(fault(record, "rating", "a number", *it));
    card.rating = it->get<double>();
  }
  QStringList tags;
  if (const auto it = item.find("tags"); it != item.end() && !it->is_null()) {
    if (!it->is_array()) return std::unexpected(fault(record, "tags", "a list", *it));
    // Tags go through textForm, so an item that is not a string does not fail the card, unlike the
    // other texts.
    for (const core::Json& tag : *it) tags << textForm(tag);
  }
  if (const auto it = item.find("is_installed"); it != item.end() && !it->is_null()) {
    if (!it->is_boolean()) return std::unexpected(fault(record, "is_installed", "a boolean", *it));
    card.isInstalled = it->get<bool>();
  }
  card.marketId = *marketId;
  card.id = kMarketCardPrefix.toString() + card.marketId;
  card.name = *name;
  card.author = *author;
  card.desc = *desc;
  card.installs = formatInstallCount(installs);
  card.category = inferCategory(tags, card.name);
  return card;
}

QString inferCategory(const QStringList& tags, const QString& name) {
  // The space keeps neighbouring tags from forming a keyword together: "co" and "de" give "co de",
  // which does not contain "code".
  const QString tagText = tags.join(QLatin1Char(' ')).toLower();
  const QString lowerName = name.toLower();
  auto tagHas = [&](const char* s) { return tagText.contains(QString::fromUtf8(s)); };
  auto nameHas = [&](const char* s) { return lowerName.contains(QString::fromUtf8(s)); };
  // Keywords match anywhere in the text and the first matching group wins, so the order of these
  // tests matters. The tag "docker" with the name "Git helper" gives "dev", because the name is
  // tested here before the ops line is reached.
  if (tagHas("dev") || tagHas("code") || nameHas("code") || nameHas("git") || nameHas("api") || nameHas("测试"))
    return QStringLiteral("dev");
  if (tagHas("ops") || tagHas("docker") || nameHas("部署") || nameHas("ci/cd") || nameHas("pipeline"))
    return QStringLiteral("ops");
  if (tagHas("data") || nameHas("数据") || nameHas("sql") || nameHas("可视化")) return QStringLiteral("data");
  if (tagHas("design") || nameHas("ui") || nameHas("设计") || nameHas("原型")) return QStringLiteral("design");
  return QStringLiteral("dev");
}

QString formatInstallCount(std::optional<int64_t> count) {
  if (!count) return QStringLiteral("-");
  const int64_t n = *count;
  // The larger unit must be tested first, since a million also passes the test for a thousand.
  // 1000 prints as "1.0k+", and negative counts fall through to the plain number.
  if (n >= 1'000'000) return QString::number(static_cast<double>(n) / 1e6, 'f', 1) + QStringLiteral("M+");
  if (n >= 1'000) return QString::number(static_cast<double>(n) / 1e3, 'f', 1) + QStringLiteral("k+");
  return QString::number(n);
}

QString ratingText(double rating) {
  // Written as a negated test so that NaN, which fails every comparison, also gives "-".
  if (!(rating > 0)) return QStringLiteral("-");
  return QString::fromStdString(doubleText(rating));
}

}  // namespace orbilune::app::models
