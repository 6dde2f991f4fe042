/*
 * Turns HTTP requests on experience items into calls on one shared ExperienceItems service, and
 * the results into JSON answers. The routes for a single item first go through lookUp, which hands
 * over the stored item or has already answered the error itself, so a handler must stop when it
 * gets nothing back. Bad input is answered with 400 and a failure reported by the service with 500
 * and its message. A handler's own failed Result stands for an answer that could not be sent, not
 * for a refused request.
 */
#include "internal/handler/experience.h"

#include <climits>
#include <memory>
#include <string>

#include "internal/handler/bind_body.h"
#include "internal/handler/data_reply.h"
#include "internal/handler/experience_wire.h"
#include "internal/handler/services.h"
#include "internal/model/experience_item.h"
#include "internal/model/experience_lib.h"
#include "internal/service/experience/experience_items.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/ctx.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/json/record.h"
#include "pkg/platform/text.h"

namespace orbilune::handler {

namespace http = platform::http;
using model::ExperienceItem;
using platform::Result;
using service::experience::tagsJson;
using service::experience::tagsText;

namespace {

constexpr int64_t kDefaultListLimit = 20;
constexpr int64_t kDefaultRelevantLimit = 10;

// One record type reads both the create and the update body; only goType differs. Callers drop the
// decoding error and answer a fixed 400 text.
Result<ExperienceRequest> readRequest(const http::Ctx& c, std::string_view goType) {
  return bindJSON<ExperienceRequest>(c, goType, kAnyBody);
}

// Narrows by saturating, since a plain cast would change the value: 5000000000 becomes INT_MAX,
// and -5000000000 becomes -1 instead of some unrelated number.
int clampLimit(int64_t limit) {
  if (limit > INT_MAX) return INT_MAX;
  if (limit < INT_MIN) return -1;  // still "no bound"
  return static_cast<int>(limit);
}

// A limit that does not parse is treated like a missing one, not refused: limit=abc on the list
// route gives 20. The number is not range-checked here, so callers pass it through clampLimit.
int64_t limitParam(const http::Ctx& c, int64_t fallback) {
  const auto text = c.query("limit");
  if (!text) return fallback;
  return parseWholeNumber(*text).value_or(fallback);
}

// The stored tags text has to go through tagsJson to appear as JSON rather than as a quoted
// string. Designated initialisers must stay in the declaration order of ExperienceItemRecord.
ExperienceItemRecord toRecord(const ExperienceItem& item) {
  return {.ID = item.ID,
          .Type = item.Type,
          .Category = item.Category,
          .Content = item.Content,
          .Tags = tagsJson(item.Tags),
          .Frequency = item.Frequency,
          .CreatedAt = item.CreatedAt,
          .LastUpdated = item.LastUpdated};
}

// The whole body is encoded before anything is sent, so an encoding failure can still become a
// clean 500.
Result<void> answerItems(http::Ctx& c, const std::vector<ExperienceItem>& items) {
  std::vector<ExperienceItemRecord> records;
  records.reserve(items.size());
  for (const ExperienceItem& item : items) records.push_back(toRecord(item));
  auto body = dataListJson(records);
  if (!body) return answerError(c, 500, body.error().message());
  return c.sendJson(200, std::move(*body));
}

Result<void> answerItem(http::Ctx& c, int status, const ExperienceItem& item) {
  auto body = dataRecordJson(toRecord(item));
  if (!body) return answerError(c, 500, body.error().message());
  return c.sendJson(status, std::move(*body));
}

class ExperienceHandler {
 public:
  explicit ExperienceHandler(std::shared_ptr<const service::experience::ExperienceItems> items);

  platform::Result<void> ListExperiences(platform::http::Ctx& c) const;
  platform::Result<void> AddExperience(platform::http::Ctx& c) const;
  platform::Result<void> GetRelevant(platform::http::Ctx& c) const;
  platform::Result<void> GetExperience(platform::http::Ctx& c) const;
  platform::Result<void> UpdateExperience(platform::http::Ctx& c) const;
  platform::Result<void> DeleteExperience(platform::http::Ctx& c) const;

 private:
  // The item of the path's id, or the answer already sent (400, 404, 500).
  platform::Result<std::optional<model::ExperienceItem>> lookUp(platform::http::Ctx& c) const;

  // Shared with the wiring, so the service lives at least as long as the handler that the route
  // lambdas hold.
  std::shared_ptr<const service::experience::ExperienceItems> items_;
};

}  // namespace

ExperienceHandler::ExperienceHandler(std::shared_ptr<const service::experience::ExperienceItems> items)
    : items_(std::move(items)) {}

Result<void> ExperienceHandler::ListExperiences(http::Ctx& c) const {
  const int limit = clampLimit(limitParam(c, kDefaultListLimit));
  const std::string query = c.query("query").value_or("");
  // A missing type or query reaches the service as an empty string, so it cannot tell missing from
  // empty.
  auto items = items_->List(c.context(), c.query("type").value_or(""), query, limit);
  if (!items) return answerError(c, 500, items.error().message());
  return answerItems(c, *items);
}

Result<void> ExperienceHandler::AddExperience(http::Ctx& c) const {
  auto req = readRequest(c, "handler.CreateExperienceRequest");
  if (!req) return answerError(c, 400, "invalid request body");
  if (req->Content.empty()) return answerError(c, 400, "content is required");
  const model::TagList tags = std::move(req->TagsSent);
  // Moves only the ExperienceItem part out of the request; req's own strings must not be read
  // after this.
  ExperienceItem item = std::move(static_cast<ExperienceItem&>(*req));
  // Defaults cover both an absent and an empty field: a body with only content is stored as type
  // "success", category "general".
  if (item.Type.empty()) item.Type = "success";
  if (item.Category.empty()) item.Category = "general";
  item.Tags = tagsText(tags);
  if (auto created = items_->Create(c.context(), item); !created) return answerError(c, 500, created.error().message());
  return answerItem(c, 201, item);
}

Result<void> ExperienceHandler::GetRelevant(http::Ctx& c) const {
  const int limit = clampLimit(limitParam(c, kDefaultRelevantLimit));
  auto items = items_->Relevant(c.context(), c.query("task").value_or(""), limit);
  if (!items) return answerError(c, 500, items.error().message());
  return answerItems(c, *items);
}

// Has three outcomes: a failure when the error answer could not be sent, an empty optional when it
// was sent, and otherwise the item. On an empty optional callers must return at once, or a second
// answer would follow the first.
Result<std::optional<ExperienceItem>> ExperienceHandler::lookUp(http::Ctx& c) const {
  const std::string id(c.param("id"));
  // Checked before the service is asked, so a malformed id gets 400 rather than 404 or 500.
  if (!platform::parseUUID(id)) {
    if (auto sent = answerError(c, 400, "invalid experience id"); !sent) return platform::fail(sent.error());
    return std::optional<ExperienceItem>{};
  }
  auto found = items_->Find(c.context(), id);
  if (!found) {
    if (auto sent = answerError(c, 500, found.error().message()); !sent) return platform::fail(sent.error());
    return std::optional<ExperienceItem>{};
  }
  // No early return is needed here: after the 404 the empty optional itself is returned below.
  if (!*found) {
    if (auto sent = answerError(c, 404, "experience not found"); !sent) return platform::fail(sent.error());
  }
  return std::move(*found);
}

Result<void> ExperienceHandler::GetExperience(http::Ctx& c) const {
  auto item = lookUp(c);
  if (!item) return platform::fail(item.error());
  if (!*item) return {};
  // Only the id is passed and the outcome is not looked at, so the answer shows the item as it was
  // fetched before this read was counted.
  items_->CountRead(c.context(), (*item)->ID);
  return answerItem(c, 200, **item);
}

// Partial update, with the item looked up before the body is read: an unknown id with a broken
// body answers 404, not 400.
Result<void> ExperienceHandler::UpdateExperience(http::Ctx& c) const {
  auto item = lookUp(c);
  if (!item) return platform::fail(item.error());
  if (!*item) return {};
  auto req = readRequest(c, "handler.UpdateExperienceRequest");
  if (!req) return answerError(c, 400, "invalid request body");
  ExperienceItem& changed = **item;
  // Empty means "leave as it is", so these three fields cannot be cleared:
  // {"type":"","content":"x"} changes the content only.
  if (!req->Type.empty()) changed.Type = req->Type;
  if (!req->Category.empty()) changed.Category = req->Category;
  if (!req->Content.empty()) changed.Content = req->Content;
  // Absent or null tags keep the stored ones; a list that was sent replaces them as a whole.
  if (req->TagsSent) changed.Tags = tagsText(req->TagsSent);
  if (auto saved = items_->Update(c.context(), changed); !saved) return answerError(c, 500, saved.error().message());
  return answerItem(c, 200, changed);
}

// Looking the item up first is what makes deleting an unknown id a 404 instead of a 204.
Result<void> ExperienceHandler::DeleteExperience(http::Ctx& c) const {
  auto item = lookUp(c);
  if (!item) return platform::fail(item.error());
  if (!*item) return {};
  if (auto removed = items_->Delete(c.context(), (*item)->ID); !removed) {
    return answerError(c, 500, removed.error().message());
  }
  return c.noContent(204);
}

// Without the service no route is added. Each lambda holds its own shared_ptr, which keeps the
// handler alive after this function returns.
void registerExperienceRoutes(http::Router& router, const Services& services) {
  if (!services.experienceItems) return;
  auto h = std::make_shared<const ExperienceHandler>(services.experienceItems);
  router.add("GET", "/experiences", [h](http::Ctx& c) { return h->ListExperiences(c); });
  router.add("POST", "/experiences", [h](http::Ctx& c) { return h->AddExperience(c); });
  // This path also fits the /experiences/:id pattern, whose handler would refuse "search" as an
  // invalid id with 400.
  router.add("GET", "/experiences/search", [h](http::Ctx& c) { return h->GetRelevant(c); });
  router.add("GET", "/experiences/:id", [h](http::Ctx& c) { return h->GetExperience(c); });
  router.add("PUT", "/experiences/:id", [h](http::Ctx& c) { return h->UpdateExperience(c); });
  router.add("DELETE", "/experiences/:id", [h](http::Ctx& c) { return h->DeleteExperience(c); });
}

}  // namespace orbilune::handler
