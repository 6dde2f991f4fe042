/*
 * Serves the task templates: listing, creating, reading, changing and deleting them through the
 * template service. Changing and deleting first load the template, both to answer 404 for a
 * missing one and to refuse built-in ones with 403 before anything is written. As in a lookup by
 * id, a failed Result is a service error and an empty value inside it is a missing template. The
 * route lambdas share one const handler that holds only the service.
 */
#include "internal/handler/task_template_handler.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/handler/answer.h"
#include "internal/handler/bind_body.h"
#include "internal/handler/services.h"
#include "internal/handler/task_template_wire.h"
#include "internal/service/experience/task_template_service.h"
#include "pkg/platform/http/router.h"

namespace orbilune::handler {

namespace {

namespace http = platform::http;
using platform::Result;
using service::experience::TaskTemplate;
using service::experience::TaskTemplateService;

// One error object, made on first use, for every route that looks a template up.
const platform::Error& templateNotFound() {
  static const platform::Error err = refuseHtml(404, "template not found");
  return err;
}

class TaskTemplateHandler {
 public:
  explicit TaskTemplateHandler(std::shared_ptr<TaskTemplateService> svc) : svc_(std::move(svc)) {}

  Result<void> ListTemplates(http::Ctx& c) const {
    auto templates = svc_->List(c.context());
    if (!templates) return platform::fail(failure(templates.error(), task_template_wire::kHtml));
    return answerDataList(c, 200, *templates);
  }

  Result<void> CreateTemplate(http::Ctx& c) const {
    auto req = bindBody<task_template_wire::TemplateRequest>(c, "handler.CreateTemplateRequest");
    if (!req) return platform::fail(req.error());
    // Not trimmed: any non-empty text passes.
    if (req->name.empty() || req->prompt.empty()) return platform::fail(refuseHtml(400, "name and prompt are required"));
    // An empty type is stored as "custom" and absent variables as an empty list. No ID is set
    // here; it is expected from Create.
    TaskTemplate t{
        .Name = std::move(req->name),
        .Description = std::move(req->description),
        .Type = req->type.empty() ? "custom" : std::move(req->type),
        .Variables = std::move(req->variables).value_or(std::vector<model::TemplateVariable>{}),
        .Prompt = std::move(req->prompt)};
    // t is passed as a named object because its ID is read back for the lookup below, so Create
    // has to fill the ID in on t itself.
    if (auto created = svc_->Create(c.context(), t); !created) {
      return platform::fail(failure(created.error(), task_template_wire::kHtml));
    }
    // Answered as stored: the times are the store's.
    auto stored = svc_->GetByID(c.context(), t.ID);
    if (!stored) return platform::fail(failure(stored.error(), task_template_wire::kHtml));
    // Reached when the template is gone again between the create and this read.
    if (!*stored) return platform::fail(templateNotFound());
    return answerDataRecord(c, 201, **stored);
  }

  Result<void> GetTemplate(http::Ctx& c) const {
    auto found = svc_->GetByID(c.context(), std::string(c.param("id")));
    if (!found) return platform::fail(failure(found.error(), task_template_wire::kHtml));
    if (!*found) return platform::fail(templateNotFound());
    return answerDataRecord(c, 200, **found);
  }

  // Bound before the lookup: a bad body is 400 even for a missing template.
  Result<void> UpdateTemplate(http::Ctx& c) const {
    auto req = bindBody<task_template_wire::TemplateRequest>(c, "handler.UpdateTemplateRequest");
    if (!req) return platform::fail(req.error());
    auto found = svc_->GetByID(c.context(), std::string(c.param("id")));
    if (!found) return platform::fail(failure(found.error(), task_template_wire::kHtml));
    if (!*found) return platform::fail(templateNotFound());
    // Moves the stored template out of found and edits that copy, so fields the request leaves out
    // keep their stored values when the whole record is saved.
    TaskTemplate t = std::move(**found);
    // Checked before any field is changed or saved. It comes after the bind, so a bad body is 400
    // for a built-in template too.
    if (t.IsBuiltIn) return platform::fail(refuseHtml(403, "cannot modify built-in templates"));
    // Empty text means "leave as it is": {"name":"","type":"report"} changes the type alone. A
    // text field can therefore be replaced here but not cleared.
    if (!req->name.empty()) t.Name = std::move(req->name);
    if (!req->description.empty()) t.Description = std::move(req->description);
    if (!req->type.empty()) t.Type = std::move(req->type);
    if (!req->prompt.empty()) t.Prompt = std::move(req->prompt);
    // Tested for presence, not for content: a list sent empty clears the variables, while an
    // absent one keeps them.
    if (req->variables) t.Variables = std::move(*req->variables);
    if (auto saved = svc_->Update(c.context(), t); !saved)
      return platform::fail(failure(saved.error(), task_template_wire::kHtml));
    // Answers the record handed to Update without reading it again, unlike CreateTemplate, which
    // shows what the store holds.
    return answerDataRecord(c, 200, t);
  }

  Result<void> DeleteTemplate(http::Ctx& c) const {
    const std::string id(c.param("id"));
    auto found = svc_->GetByID(c.context(), id);
    if (!found) return platform::fail(failure(found.error(), task_template_wire::kHtml));
    if (!*found) return platform::fail(templateNotFound());
    // The template is loaded only for this flag and the 404 above; Delete is given just the id and
    // is not told that the template is built in.
    if ((*found)->IsBuiltIn) return platform::fail(refuseHtml(403, "cannot delete built-in templates"));
    if (auto removed = svc_->Delete(c.context(), id); !removed) {
      return platform::fail(failure(removed.error(), task_template_wire::kHtml));
    }
    return c.noContent(204);
  }

 private:
  // Points to a non-const service, so these const methods can still call members that change it.
  // It is used without a null check, which holds because registration returns early when the
  // service is missing.
  const std::shared_ptr<TaskTemplateService> svc_;
};

}  // namespace

void registerTaskTemplateRoutes(http::Router& router, const Services& services) {
  if (!services.taskTemplates) return;
  const auto h = std::make_shared<const TaskTemplateHandler>(services.taskTemplates);
  addRoute(router, "GET", "/task-templates", [h](http::Ctx& c) { return h->ListTemplates(c); });
  addRoute(router, "POST", "/task-templates", [h](http::Ctx& c) { return h->CreateTemplate(c); });
  addRoute(router, "GET", "/task-templates/:id", [h](http::Ctx& c) { return h->GetTemplate(c); });
  addRoute(router, "PUT", "/task-templates/:id", [h](http::Ctx& c) { return h->UpdateTemplate(c); });
  addRoute(router, "DELETE", "/task-templates/:id", [h](http::Ctx& c) { return h->DeleteTemplate(c); });
}

}  // namespace orbilune::handler
