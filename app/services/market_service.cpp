/*
 * Turns skill and market replies into card lists, and the install, create and delete commands into
 * small results. Both skill loads share one fetch that differs only in its filter and card
 * builder; the market load takes the same steps and adds paging and a total. In a load, a failed
 * request ends with its error text, and a single entry that gives no card fails the whole load.
 * Ids enter a path only after a check and percent-encoding.
 */
#include "app/services/market_service.h"

#include <QUrl>

#include "app/services/api_service.h"

namespace orbilune::app::services {

namespace {

// Shared by dataList and the check of a market page's total.
const QString kShape = QStringLiteral("返回的数据格式不正确");

// The reply's data list: none when absent or null, a fault when not a list.
std::expected<const core::Json*, QString> dataList(const core::Json& body) {
  if (!body.is_object()) return std::unexpected(kShape);
  const auto data = body.find("data");
  if (data == body.end() || data->is_null()) return nullptr;
  if (!data->is_array()) return std::unexpected(kShape);
  // Points into body, so it is valid only while the reply lives; the callers finish with it inside
  // their callback. A null pointer means an empty list, not a failure.
  return &*data;
}

// A slash is escaped, so "a/b" becomes "a%2Fb" and stays one segment. Dots are not escaped, which
// is why isSegment has to refuse "." and ".." itself.
QString segment(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

// An id that would not stay one path segment is refused before any request.
bool isSegment(const QString& id) { return !id.isEmpty() && id != u"." && id != u".."; }

const QString kBadId = QStringLiteral("无效的技能 id");

}  // namespace

MarketCall<std::optional<std::vector<models::MarketCard>>> MarketService::serverSkills(bool builtinOnly) {
  core::Completer<std::optional<std::vector<models::MarketCard>>, QString> done;
  // The callback holds its own copy of done, since the reply can arrive after this method has
  // returned.
  api_.get(QStringLiteral("/skills")).then([done, builtinOnly](const ApiCall::Outcome& r) mutable {
    if (!r) return done.complete(std::unexpected(r.error().text()));
    if (r->status != 200 || r->data.is_null()) return done.complete(std::nullopt);
    auto list = dataList(r->data);
    if (!list) return done.complete(std::unexpected(list.error()));
    std::vector<models::MarketCard> cards;
    if (*list) {
      for (const core::Json& item : **list) {
        if (builtinOnly) {
          const QString name =
              item.is_object() && item.contains("name") && item["name"].is_string()
                  ? QString::fromStdString(item["name"].get<std::string>())
                  : QString();
          // An object without a string name is tested under an empty name. An entry that is no
          // object is not skipped here: it goes on to toBuiltinCard, whose answer decides whether
          // the load fails.
          if (item.is_object() && !models::isBuiltinSkillName(name)) continue;
        }
        auto card = builtinOnly ? models::toBuiltinCard(item) : models::toLocalCard(item);
        if (!card) return done.complete(std::unexpected(QString::fromStdString(card.error())));
        cards.push_back(std::move(*card));
      }
    }
    done.complete(std::move(cards));
  });
  return done.pending();
}

MarketCall<std::optional<std::vector<models::MarketCard>>> MarketService::localSkills() { return serverSkills(false); }

MarketCall<std::optional<std::vector<models::MarketCard>>> MarketService::builtinSkills() { return serverSkills(true); }

MarketCall<std::optional<MarketPage>> MarketService::marketSkills(int offset, const QString& query) {
  // The offset counts items, not pages: with kPageSize 20, offset 40 asks for the third page.
  QueryParameters params{{QStringLiteral("limit"), QString::number(kPageSize)},
                         {QStringLiteral("offset"), QString::number(offset)}};
  if (!query.isEmpty()) params.emplace_back(QStringLiteral("q"), query);
  core::Completer<std::optional<MarketPage>, QString> done;
  api_.get(QStringLiteral("/market/skills"), params).then([done](const ApiCall::Outcome& r) mutable {
    if (!r) return done.complete(std::unexpected(r.error().text()));
    if (r->status != 200 || r->data.is_null()) return done.complete(std::nullopt);
    auto list = dataList(r->data);
    if (!list) return done.complete(std::unexpected(list.error()));
    MarketPage page;
    if (*list) {
      for (const core::Json& item : **list) {
        auto card = models::toMarketCard(item);
        if (!card) return done.complete(std::unexpected(QString::fromStdString(card.error())));
        page.cards.push_back(std::move(*card));
      }
    }
    // Stands when the reply has no total or a null one: 7 cards then give a total of 7.
    page.total = static_cast<int>(page.cards.size());
    if (const auto total = r->data.find("total"); total != r->data.end() && !total->is_null()) {
      // A total of "12" or 12.0 is no JSON integer and fails the load, although the cards were
      // read.
      if (!total->is_number_integer()) return done.complete(std::unexpected(kShape));
      const auto value = models::wholeNumberOf(*total);
      // Clamped as 64 bits before the narrowing cast, so 3000000000 becomes 2147483647 and -1
      // becomes 0 instead of wrapping.
      page.total = static_cast<int>(std::clamp<int64_t>(*value, 0, INT32_MAX));
    }
    done.complete(std::move(page));
  });
  return done.pending();
}

MarketCall<int> MarketService::installFromMarket(const QString& marketId) {
  core::Completer<int, QString> done;
  // A refused id sends no request; the caller gets a Pending that already holds the failure.
  if (!isSegment(marketId)) {
    done.complete(std::unexpected(kBadId));
    return done.pending();
  }
  api_.post(QStringLiteral("/market/skills/") + segment(marketId) + QStringLiteral("/install"))
      .then([done](const ApiCall::Outcome& r) mutable {
        if (!r) return done.complete(std::unexpected(r.error().text()));
        // The status is passed on without being judged, so telling one success code from another
        // is up to the caller.
        done.complete(r->status);
      });
  return done.pending();
}

MarketCall<int> MarketService::createSkill(const QString& name, const QString& description) {
  core::Json body = core::Json::object();
  body["name"] = name.toStdString();
  body["description"] = description.toStdString();
  // Both keys are sent as explicit nulls rather than left out.
  body["triggers"] = nullptr;
  body["actions"] = nullptr;
  core::Completer<int, QString> done;
  api_.post(QStringLiteral("/skills"), body).then([done](const ApiCall::Outcome& r) mutable {
    if (!r) return done.complete(std::unexpected(r.error().text()));
    done.complete(r->status);
  });
  return done.pending();
}

MarketCall<std::monostate> MarketService::deleteSkill(const QString& id) {
  core::Completer<std::monostate, QString> done;
  if (!isSegment(id)) {
    done.complete(std::unexpected(kBadId));
    return done.pending();
  }
  api_.del(QStringLiteral("/skills/") + segment(id)).then([done](const ApiCall::Outcome& r) mutable {
    if (!r) return done.complete(std::unexpected(r.error().text()));
    // The reply's status and body are dropped; only a failed request is reported.
    done.complete(std::monostate{});
  });
  return done.pending();
}

}  // namespace orbilune::app::services
