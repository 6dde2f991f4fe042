#pragma once
// The request half of the workspace record families: the list, create and
// update routes of one kind of record, declared once per family. A family
// names its record, its request records, the rules that carry each request
// field into the record, and its texts; RecordFamilyRoutes<F> then runs the
// three routes over the storage half (repository/record_family.h).
//
//   struct BrandFamily {
//     using Record = model::Brand;
//     using CreateRequest = BrandRequest;  // : model::Brand, fields() = inputFields<model::Brand>()
//     using UpdateRequest = BrandRequest;
//     static constexpr family::Texts kTexts{.record = "Brand", .required = "name is required",
//                                           .notFound = "brand not found"};
//     static constexpr family::Options kOptions{.order = family::UpdateOrder::ReadThenBind};
//     static constexpr auto required() { return std::tuple{&BrandRequest::Name}; }
//     static constexpr auto update() {
//       return std::tuple{family::whenNotEmpty(&BrandRequest::Name, &model::Brand::Name),
//                         family::alwaysSet(&BrandRequest::Positioning, &model::Brand::Positioning)};
//     }
//     static constexpr auto create() { return update(); }  // after update(): its type is deduced
//   };
//
// Optional: `static constexpr std::array<std::string_view, N> kListFilters`
// (query parameters that filter the list by the column of the same name);
// `static constexpr auto trimmedOnCreate()` (text members of the create
// request that lose their surrounding blanks before the required check, in
// a family that trims no other field);
// `static constexpr std::string_view kListNewestBy` (the time column the list
// is ordered by, newest first; created_at without it); `static void
// stampCreated(Record&, const model::DateTime& now)` (a new record's other
// times, of the instant of its created_at) and `stampUpdated` (the same on
// an update, of its updated_at).
//
// A request record derives from the record and takes its fields through
// inputFields<Record, ...>() (the record's table without the keys it has no
// say in), so no field is listed twice. Time keys are declared again as
// std::optional<std::string>, so null (or a missing key) is told from "" and
// a bad time has its own refusal. Text fields read null as absent.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/saas_access.h"
#include "internal/model/datetime.h"
#include "internal/repository/record_family.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/ctx.h"
#include "pkg/platform/json/projection.h"
#include "pkg/platform/utf8.h"

namespace orbilune::handler::family {

enum class UpdateOrder {
  // A malformed body answers 400 before the record is looked up.
  BindThenRead,
  // A missing record answers 404 before the body is read.
  ReadThenBind,
};

struct Texts {
  // The record's name in request type names ("Brand": "handler.CreateBrandRequest").
  std::string_view record;
  // The 400 text when a required field is empty on create.
  std::string_view required;
  // The 404 text of an update whose record the workspace lacks.
  std::string_view notFound;
};

struct Options {
  UpdateOrder order = UpdateOrder::BindThenRead;
  // Whether request texts lose their surrounding blanks before any check;
  // off, a text of one space is present and is stored as sent.
  bool trim = false;
};

// --- Field rules: how one request member reaches the record. -------------

// Text: set when the request's text is not empty. Integer: set when greater
// than 0. Otherwise the record keeps its value (a new record: the column
// default).
template <class In, class M, class Rec>
struct WhenNotEmpty {
  M In::*from;
  M Rec::*to;
};
template <class In, class M, class Rec>
constexpr WhenNotEmpty<In, M, Rec> whenNotEmpty(M In::*from, M Rec::*to) {
  return {from, to};
}

// Always takes the request's value, so leaving it out clears the field.
template <class In, class M, class Rec>
struct AlwaysSet {
  M In::*from;
  M Rec::*to;
};
template <class In, class M, class Rec>
constexpr AlwaysSet<In, M, Rec> alwaysSet(M In::*from, M Rec::*to) {
  return {from, to};
}

// A value whose key may be left out or sent as null, both leaving the
// record as it is; any value sent replaces it, zero and "" included.
template <class In, class M, class Rec>
struct WhenPresent {
  std::optional<M> In::*from;
  M Rec::*to;
};
template <class In, class M, class Rec>
constexpr WhenPresent<In, M, Rec> whenPresent(std::optional<M> In::*from, M Rec::*to) {
  return {from, to};
}

// Text of a new record whose default differs from its column's: the
// request's text when not empty, otherwise `fallback`.
template <class In, class Rec>
struct TextOr {
  std::string In::*from;
  std::string Rec::*to;
  std::string_view fallback;
};
template <class In, class Rec>
constexpr TextOr<In, Rec> textOr(std::string In::*from, std::string Rec::*to, std::string_view fallback) {
  return {from, to, fallback};
}

// An RFC 3339 time, stored in UTC. Missing or null never changes the
// record; "" is skipped (skipEmpty) or fails like any text that does not
// parse, with the 400 text `invalid`.
template <class In, class Rec>
struct Time {
  std::optional<std::string> In::*from;
  std::optional<model::DateTime> Rec::*to;
  std::string_view invalid;
  bool skipEmpty;
};
template <class In, class Rec>
constexpr Time<In, Rec> timeWhenNotEmpty(std::optional<std::string> In::*from, std::optional<model::DateTime> Rec::*to,
                                         std::string_view invalid) {
  return {from, to, invalid, true};
}
template <class In, class Rec>
constexpr Time<In, Rec> timeWhenPresent(std::optional<std::string> In::*from, std::optional<model::DateTime> Rec::*to,
                                        std::string_view invalid) {
  return {from, to, invalid, false};
}

// The fields of a request that makes or changes a record: the record's own
// table without its id, its workspace, its stamps and the keys named.
template <class Rec, platform::json::Key... AlsoLeftOut>
constexpr auto inputFields() {
  return platform::json::without<Rec, "id", "workspace_id", "created_at", "updated_at", AlsoLeftOut...>();
}

namespace detail {

template <class Req, class Rec, class In, class M, class R>
platform::Result<void> applyOne(const Req& req, Rec& rec, const WhenNotEmpty<In, M, R>& rule) {
  const M& v = req.*(rule.from);
  if constexpr (std::is_arithmetic_v<M>) {
    if (v > 0) rec.*(rule.to) = v;
  } else {
    if (!v.empty()) rec.*(rule.to) = v;
  }
  return {};
}

template <class Req, class Rec, class In, class M, class R>
platform::Result<void> applyOne(const Req& req, Rec& rec, const AlwaysSet<In, M, R>& rule) {
  rec.*(rule.to) = req.*(rule.from);
  return {};
}

template <class Req, class Rec, class In, class M, class R>
platform::Result<void> applyOne(const Req& req, Rec& rec, const WhenPresent<In, M, R>& rule) {
  if (const std::optional<M>& v = req.*(rule.from)) rec.*(rule.to) = *v;
  return {};
}

template <class Req, class Rec, class In, class R>
platform::Result<void> applyOne(const Req& req, Rec& rec, const TextOr<In, R>& rule) {
  const std::string& v = req.*(rule.from);
  rec.*(rule.to) = v.empty() ? std::string(rule.fallback) : v;
  return {};
}

template <class Req, class Rec, class In, class R>
platform::Result<void> applyOne(const Req& req, Rec& rec, const Time<In, R>& rule) {
  const std::optional<std::string>& text = req.*(rule.from);
  if (!text || (rule.skipEmpty && text->empty())) return {};
  auto parsed = model::DateTime::parseRFC3339(*text);
  if (!parsed) return platform::fail(refuse(400, std::string(rule.invalid)));
  rec.*(rule.to) = parsed->utc();
  return {};
}

}  // namespace detail

// Every text member of the request's field table without surrounding blanks.
template <class Req>
void trimTexts(Req& req) {
  std::apply(
      [&req](const auto&... f) {
        auto one = [&req](const auto& fd) {
          auto& v = req.*(fd.member);
          using M = std::remove_cvref_t<decltype(v)>;
          if constexpr (std::is_same_v<M, std::string>) {
            v = std::string(platform::trimSpace(v));
          } else if constexpr (std::is_same_v<M, std::optional<std::string>>) {
            if (v) *v = std::string(platform::trimSpace(*v));
          }
        };
        (one(f), ...);
      },
      Req::fields());
}

// Runs the rules in order; the first failure (a time that does not parse)
// stops them and is the answer.
template <class Req, class Rec, class Rules>
platform::Result<void> applyRules(const Req& req, Rec& rec, const Rules& rules) {
  platform::Result<void> status;
  std::apply(
      [&](const auto&... rule) {
        auto one = [&](const auto& r) {
          if (status) status = detail::applyOne(req, rec, r);
        };
        (one(rule), ...);
      },
      rules);
  return status;
}

// True when every listed text member of the request is not empty.
template <class Req, class Members>
bool hasRequired(const Req& req, const Members& members) {
  return std::apply([&req](const auto&... m) { return (!(req.*m).empty() && ...); }, members);
}

// The body bound to Req ("invalid request body" when it cannot be), trimmed
// when the family trims.
template <class F, class Req>
platform::Result<Req> bindRequest(const platform::http::Ctx& c, std::string_view verb) {
  auto req = bindBody<Req>(c, "handler." + std::string(verb) + std::string(F::kTexts.record) + "Request");
  if (!req) return platform::fail(req.error());
  if constexpr (F::kOptions.trim) trimTexts(*req);
  return req;
}

// The three routes of family F, added with addWorkspaceRoute (saas_route.h),
// whose frame has admitted the caller first.
template <class F>
class RecordFamilyRoutes {
 public:
  using Record = typename F::Record;

  explicit RecordFamilyRoutes(repository::WorkspaceRecords<Record> records) : records_(std::move(records)) {}

  // GET: the workspace's records, filtered by the family's query parameters
  // that are present and not empty, newest first; 200 {"data": [...]}.
  platform::Result<void> list(platform::http::Ctx& c) const {
    std::vector<repository::ListFilter> filters;
    if constexpr (requires { F::kListFilters; }) {
      for (std::string_view name : F::kListFilters) filters.push_back({name, c.query(name).value_or("")});
    }
    std::string_view newestBy = "created_at";
    if constexpr (requires { F::kListNewestBy; }) newestBy = F::kListNewestBy;
    // The rows go straight into {"data": [...]}, as answerDataList writes the records.
    auto listed = records_.listJson(c.context(), workspaceIdOf(c), filters, newestBy, R"({"data":)");
    if (!listed.read) return platform::fail(failure(listed.read.error()));
    if (!listed.text) return platform::fail(listed.text.error());
    *listed.text += '}';
    return c.sendJson(200, std::move(*listed.text));
  }

  // rec stored as a new record of the workspace, its times stamped as the
  // family stamps them; the storage error unchanged.
  platform::Result<Record> store(const platform::Context& ctx, const std::string& workspaceID, Record rec) const {
    if constexpr (requires(Record& r, const model::DateTime& at) { F::stampCreated(r, at); }) {
      return records_.create(ctx, workspaceID, std::move(rec), &F::stampCreated);
    } else {
      return records_.create(ctx, workspaceID, std::move(rec));
    }
  }

  // POST: newRecord() stored (column defaults fill what is still empty) and
  // answered 201 {"data": record}.
  platform::Result<void> answerCreate(platform::http::Ctx& c) const {
    return answerCreate(c, *this, &RecordFamilyRoutes::store);
  }

  // The same stored by the family's service, (service.*create)(ctx,
  // workspaceID, record), when storing does more (counts usage, say).
  template <class S>
  platform::Result<void> answerCreate(platform::http::Ctx& c, const S& service,
                                      platform::Result<Record> (S::*create)(const platform::Context&,
                                                                            const std::string&, Record) const) const {
    auto rec = newRecord(c);
    if (!rec) return platform::fail(rec.error());
    auto stored = (service.*create)(c.context(), workspaceIdOf(c), std::move(*rec));
    if (!stored) return platform::fail(failure(stored.error()));
    return answerDataRecord(c, 201, *stored);
  }

  // PATCH .../:<idParam>: the record of the path's workspace and id, changed
  // by the update rules and written back whole; 200 {"data": record}.
  platform::Result<void> update(platform::http::Ctx& c, std::string_view idParam) const {
    using Req = typename F::UpdateRequest;
    std::optional<Req> req;
    if constexpr (F::kOptions.order == UpdateOrder::BindThenRead) {
      auto bound = bindRequest<F, Req>(c, "Update");
      if (!bound) return platform::fail(bound.error());
      req = std::move(*bound);
    }
    auto found = records_.find(c.context(), workspaceIdOf(c), std::string(c.param(idParam)));
    if (!found) return platform::fail(failure(found.error()));
    if (!*found) return platform::fail(refuse(404, std::string(F::kTexts.notFound)));
    if constexpr (F::kOptions.order == UpdateOrder::ReadThenBind) {
      auto bound = bindRequest<F, Req>(c, "Update");
      if (!bound) return platform::fail(bound.error());
      req = std::move(*bound);
    }
    Record rec = std::move(**found);
    if (auto ok = applyRules(*req, rec, F::update()); !ok) return platform::fail(ok.error());
    auto saved = [&] {
      if constexpr (requires(Record& r, const model::DateTime& at) { F::stampUpdated(r, at); }) {
        return records_.save(c.context(), std::move(rec), &F::stampUpdated);
      } else {
        return records_.save(c.context(), std::move(rec));
      }
    }();
    if (!saved) return platform::fail(failure(saved.error()));
    return answerDataRecord(c, 200, *saved);
  }

 private:
  // POST up to the store: binds, checks the required fields and carries the
  // request into a new record by the create rules. The record to store, or
  // the refusal.
  platform::Result<Record> newRecord(const platform::http::Ctx& c) const {
    auto req = bindRequest<F, typename F::CreateRequest>(c, "Create");
    if (!req) return platform::fail(req.error());
    if constexpr (requires { F::trimmedOnCreate(); }) {
      std::apply([&](auto... m) { (((*req).*m = std::string(platform::trimSpace((*req).*m))), ...); },
                 F::trimmedOnCreate());
    }
    if (!hasRequired(*req, F::required())) return platform::fail(refuse(400, std::string(F::kTexts.required)));
    Record rec{};
    if (auto ok = applyRules(*req, rec, F::create()); !ok) return platform::fail(ok.error());
    return rec;
  }

  repository::WorkspaceRecords<Record> records_;
};

}  // namespace orbilune::handler::family
