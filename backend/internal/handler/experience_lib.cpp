/*
 * Serves the experience library under /api by passing requests to a shared ExperienceLibService
 * and encoding the entries it returns. Reading, changing and deleting one entry share lookUp,
 * which either yields the entry or has already sent the error answer. Create and update use the
 * same request record, whose optional fields let an update tell a value that was not given from
 * one that was. Service failures become 500 with the service's message.
 */
#include "internal/handler/experience_lib.h"

#include <memory>
#include <utility>

#include "internal/handler/bind_body.h"
#include "internal/handler/data_reply.h"
#include "internal/handler/experience_wire.h"
#include "internal/handler/services.h"
#include "internal/model/experience_lib.h"
#include "internal/service/experience/experience_lib_service.h"
#include "pkg/platform/error.h"
#include "pkg/platform/http/ctx.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/json/record.h"

namespace orbilune::handler {

namespace http = platform::http;
using model::ExperienceLib;
using platform::Result;

namespace {

Result<ExperienceLibRequest> readLibRequest(const http::Ctx& c, std::string_view goType) {
  return bindJSON<ExperienceLibRequest>(c, goType, kAnyBody);
}

// Encodes before sending, so a failed encoding can still be answered with 500. The status is a
// parameter because create answers 201 and the others 200.
Result<void> answerEntry(http::Ctx& c, int status, const ExperienceLib& entry) {
  auto body = dataRecordJson(entry);
  if (!body) return answerError(c, 500, body.error().message());
  return c.sendJson(status, std::move(*body));
}

class ExperienceLibHandler {
 public:
  explicit ExperienceLibHandler(std::shared_ptr<const service::experience::ExperienceLibService> library);

  platform::Result<void> ListExperiences(platform::http::Ctx& c) const;
  platform::Result<void> CreateExperience(platform::http::Ctx& c) const;
  platform::Result<void> GetExperience(platform::http::Ctx& c) const;
  platform::Result<void> UpdateExperience(platform::http::Ctx& c) const;
  platform::Result<void> DeleteExperience(platform::http::Ctx& c) const;

 private:
  // The entry of the path's id, or the answer already sent (404, 500).
  platform::Result<std::optional<model::ExperienceLib>> lookUp(platform::http::Ctx& c) const;

  // The const handler adds no state of its own, so one instance can stand behind all the routes.
  std::shared_ptr<const service::experience::ExperienceLibService> library_;
};

}  // namespace

ExperienceLibHandler::ExperienceLibHandler(std::shared_ptr<const service::experience::ExperienceLibService> library)
    : library_(std::move(library)) {}

Result<void> ExperienceLibHandler::ListExperiences(http::Ctx& c) const {
  // Stays unset when the parameter is missing or empty, which passes no verified filter to the
  // service. Otherwise verified=true gives true, while verified=1 or verified=TRUE gives false.
  std::optional<bool> verified;
  // Any text but exactly "true" asks for the unverified entries.
  if (const auto text = c.query("verified"); text && !text->empty()) verified = *text == "true";
  auto entries = library_->List(c.context(), c.query("category").value_or(""), verified);
  if (!entries) return answerError(c, 500, entries.error().message());
  auto body = dataListJson(*entries);
  if (!body) return answerError(c, 500, body.error().message());
  return c.sendJson(200, std::move(*body));
}

Result<void> ExperienceLibHandler::CreateExperience(http::Ctx& c) const {
  auto req = readLibRequest(c, "handler.CreateExperienceLibRequest");
  if (!req) return answerError(c, 400, "invalid request body");
  if (req->Title.empty()) return answerError(c, 400, "title is required");
  // Read from VerifiedSent because the request's field list leaves out the model's own verified;
  // absent and null both count as false.
  const bool verified = req->VerifiedSent.value_or(false);
  // Moves only the ExperienceLib part out of the request, which is why the verified value is taken
  // separately and set again below.
  ExperienceLib entry = std::move(static_cast<ExperienceLib&>(*req));
  // Absent or null tags become an empty list on a new entry, so it is not created with tags unset.
  if (!entry.Tags) entry.Tags = std::vector<std::string>{};
  entry.Verified = verified;
  if (auto created = library_->Create(c.context(), entry); !created) {
    return answerError(c, 500, created.error().message());
  }
  return answerEntry(c, 201, entry);
}

// The id goes to the service as it came, with no format check, so there is no 400 here. An empty
// optional means the answer is already sent and the caller must send nothing more; a failure means
// that sending it did not work.
Result<std::optional<ExperienceLib>> ExperienceLibHandler::lookUp(http::Ctx& c) const {
  auto found = library_->Find(c.context(), std::string(c.param("id")));
  if (!found) {
    if (auto sent = answerError(c, 500, found.error().message()); !sent) return platform::fail(sent.error());
    return std::optional<ExperienceLib>{};
  }
  // After the 404 the flow goes on to return the empty optional, which tells the caller to stop.
  if (!*found) {
    if (auto sent = answerError(c, 404, "experience not found"); !sent) return platform::fail(sent.error());
  }
  return std::move(*found);
}

Result<void> ExperienceLibHandler::GetExperience(http::Ctx& c) const {
  auto entry = lookUp(c);
  if (!entry) return platform::fail(entry.error());
  if (!*entry) return {};
  return answerEntry(c, 200, **entry);
}

// The body is read before the entry is looked up, so a broken body answers 400 even when the id is
// unknown.
Result<void> ExperienceLibHandler::UpdateExperience(http::Ctx& c) const {
  auto req = readLibRequest(c, "handler.UpdateExperienceLibRequest");
  if (!req) return answerError(c, 400, "invalid request body");
  auto entry = lookUp(c);
  if (!entry) return platform::fail(entry.error());
  if (!*entry) return {};
  ExperienceLib& changed = **entry;
  // Pairs each request text with the field it may replace. The pointers lead into req and entry,
  // so both must stay in place until the loop is done.
  const std::pair<const std::string*, std::string*> texts[] = {
      {&req->Title, &changed.Title},       {&req->Category, &changed.Category},
      {&req->Scene, &changed.Scene},       {&req->ErrorReason, &changed.ErrorReason},
      {&req->Solution, &changed.Solution}, {&req->Forbidden, &changed.Forbidden}};
  for (const auto& [given, field] : texts) {
    // An empty text counts as not given: {"title":"","solution":"x"} keeps the title and replaces
    // the solution.
    if (!given->empty()) *field = *given;
  }
  if (req->Tags) changed.Tags = req->Tags;
  // Testing the optional, not its value, lets an explicit false withdraw the mark while an absent
  // or null one leaves it alone.
  if (req->VerifiedSent) changed.Verified = *req->VerifiedSent;
  if (auto saved = library_->Update(c.context(), changed); !saved) return answerError(c, 500, saved.error().message());
  return answerEntry(c, 200, changed);
}

// The lookup comes first so that an unknown id is answered with 404 rather than 204.
Result<void> ExperienceLibHandler::DeleteExperience(http::Ctx& c) const {
  auto entry = lookUp(c);
  if (!entry) return platform::fail(entry.error());
  if (!*entry) return {};
  if (auto removed = library_->Delete(c.context(), std::string(c.param("id"))); !removed) {
    return answerError(c, 500, removed.error().message());
  }
  return c.noContent(204);
}

// Adds nothing when the service is absent. The /api group keeps these paths apart from the item
// routes of the same name at the root.
void registerExperienceLibRoutes(http::Router& router, const Services& services) {
  if (!services.experienceLib) return;
  auto h = std::make_shared<const ExperienceLibHandler>(services.experienceLib);
  auto api = router.group("/api");
  api.add("GET", "/experiences", [h](http::Ctx& c) { return h->ListExperiences(c); });
  api.add("POST", "/experiences", [h](http::Ctx& c) { return h->CreateExperience(c); });
  api.add("GET", "/experiences/:id", [h](http::Ctx& c) { return h->GetExperience(c); });
  api.add("PUT", "/experiences/:id", [h](http::Ctx& c) { return h->UpdateExperience(c); });
  api.add("DELETE", "/experiences/:id", [h](http::Ctx& c) { return h->DeleteExperience(c); });
}

}  // namespace orbilune::handler
