// The console's command automation: a command's chain of console actions
// and the default agent roles it makes sure of.
#include <memory>
#include <utility>

#include "app/core/guard.h"
#include "app/models/json_read.h"
#include "app/screens/ops_command.h"
#include "app/screens/social_ops_controller.h"
#include "app/screens/trend_filters.h"

namespace orbilune::app::screens {

namespace {

using core::Json;
using services::SaaSError;
using Nothing = std::monostate;
using ActionCall = SocialOpsController::ActionCall;
using ReplyCall = core::Pending<QString, SaaSError>;
using Done = std::function<void(std::optional<SaaSError>)>;

// A non-object, a missing key and a null value all give an empty string, so callers can compare
// fields without checking the shape first.
QString textAt(const Json& obj, const char* key) {
  if (!obj.is_object()) return {};
  auto it = obj.find(key);
  return it == obj.end() || it->is_null() ? QString() : models::textForm(*it);
}

// Runs act on each item in order, each once the one before has succeeded;
// done hears the first failure, or none.
void forEach(std::shared_ptr<const std::vector<Json>> items, size_t i, QObject* owner,
             std::function<ActionCall(const Json&)> act, Done done) {
  if (i == items->size()) return done(std::nullopt);
  // The next item starts only from this callback, so calls never overlap and a failure leaves the
  // later items untouched. The copies captured by value, items included, keep the list alive
  // between calls.
  act((*items)[i]).then(core::Guard(owner), [=](const ActionCall::Outcome& o) {
    if (!o) return done(o.error());
    forEach(items, i + 1, owner, act, done);
  });
}

// One command's run: the links read the console's lists when they start.
struct CommandRun : std::enable_shared_from_this<CommandRun> {
  // The console is not owned. The run itself lives through the self pointer that each pending
  // callback holds, so it must be created by make_shared.
  SocialOpsController* console;
  QString command;
  ops::CommandFlags flags;
  std::optional<QString> platform;
  int64_t count = 0;
  QStringList pieces;
  std::vector<Json> candidates;
  core::Completer<QString, SaaSError> done;

  const SocialOpsState& state() const { return console->state(); }
  core::Guard guard() const { return core::Guard(console); }
  void fail(const SaaSError& e) { done.complete(std::unexpected(e)); }
  void finish(const QString& reply) { done.complete(reply); }

  void agents() {
    // Roles are set up when the command asks for them or when the console has none; otherwise the
    // chain goes straight to the trends.
    if (!flags.wantsAgents && !state().agentRoles.empty()) return trends();
    console->createDefaultAgentsCore(true).then(guard(), [self = shared_from_this()](const ActionCall::Outcome& o) {
      if (!o) return self->fail(o.error());
      self->pieces << ops::reply::kAgentsReady;
      self->trends();
    });
  }

  void trends() {
    if (!flags.wantsTrends) return content();
    console->refreshTrendsCore(detectTrendCategory(command), true)
        .then(guard(), [self = shared_from_this()](const core::Pending<bool, SaaSError>::Outcome& o) {
          // An error fails the whole run, while a false value, handled next, ends it normally with
          // a hint as the reply.
          if (!o) return self->fail(o.error());
          // Without a feed the chain cannot go on; what it did so far is not
          // worth a sentence next to the hint.
          if (!*o) return self->finish(ops::reply::kNoTrendSource);
          self->pieces << ops::reply::kTrendsSynced;
          self->content();
        });
  }

  void content() {
    candidates.clear();
    for (const Json& trend : state().trends) {
      // With no platform detected in the command, every trend is a candidate.
      if (!platform || textAt(trend, "platform") == *platform) candidates.push_back(trend);
    }
    // Only an explicit request for content stops here. A command such as a bare agent set-up
    // passes with no candidates, generates nothing and still reaches publish().
    if ((flags.fullLoop || flags.wantsArticles || flags.wantsVideos) && candidates.empty()) {
      return finish(ops::reply::kNoCandidate);
    }
    // Videos are the default kind: they are skipped only when articles are wanted and neither
    // videos nor the full loop is. With no content flag set, videos are made from whatever
    // candidates there are.
    if (flags.fullLoop || flags.wantsVideos || !flags.wantsArticles) {
      return generate(QStringLiteral("short_video"), [self = shared_from_this()](int64_t n) {
        if (n > 0) self->pieces << ops::reply::videos(n);
        self->articles();
      });
    }
    articles();
  }

  void articles() {
    if (!flags.wantsArticles) return publish();
    generate(QStringLiteral("article"), [self = shared_from_this()](int64_t n) {
      if (n > 0) self->pieces << ops::reply::articles(n);
      self->publish();
    });
  }

  // One generation of the kind from each of the first count candidates.
  void generate(const QString& kind, std::function<void(int64_t)> next) {
    // Copies the chosen trends, so a console list that changes during generation does not affect
    // the run. With count 3 and two candidates, two are used.
    auto items = std::make_shared<std::vector<Json>>(
        candidates.begin(), candidates.begin() + std::min<size_t>(candidates.size(), size_t(count)));
    forEach(items, 0, console,
            [console = console, kind](const Json& trend) { return console->generateFromTrendCore(trend, kind, true); },
            [self = shared_from_this(), items, next](std::optional<SaaSError> failure) {
              // Ends the command at once: the sentences gathered in pieces are not sent, only the
              // error.
              if (failure) return self->fail(*failure);
              // Reached only when each item succeeded, so the size is the number generated; zero
              // adds no sentence.
              next(int64_t(items->size()));
            });
  }

  void publish() {
    const SocialOpsState& s = state();
    // autoChain is required in any case; on top of it, either the autoPrepare setting or the
    // command's own wish to publish is enough.
    if (!s.autoChain || !(s.autoPrepare || flags.wantsPublish)) return reply();
    auto jobs = std::make_shared<std::vector<Json>>();
    // Two more than the command's count: a count of 3 prepares at most 5 jobs.
    const size_t cap = size_t(count) + 2;
    for (const Json& job : s.publishJobs) {
      if (jobs->size() == cap) break;
      // Either status qualifies a job. The list is read now, not when the command began, so jobs
      // it has gained since then count, and older waiting jobs may be taken too.
      if (textAt(job, "review_status") == QLatin1String("pending_review") ||
          textAt(job, "publish_status") == QLatin1String("draft")) {
        // Copied, because preparing a job may replace the console's list while the loop is still
        // running.
        jobs->push_back(job);
      }
    }
    forEach(jobs, 0, console, [console = console](const Json& job) { return console->preparePublishCore(job, true); },
            [self = shared_from_this(), jobs](std::optional<SaaSError> failure) {
              if (failure) return self->fail(*failure);
              if (!jobs->empty()) self->pieces << ops::reply::packages(int64_t(jobs->size()));
              self->reply();
            });
  }

  void reply() { finish(ops::commandReply(pieces, flags.fullLoop)); }
};

}  // namespace

core::Pending<std::monostate, std::monostate> SocialOpsController::handleCommandSubmit(const QString& command) {
  core::Completer<Nothing, Nothing> finished;
  const QString text = command.trimmed();
  if (text.isEmpty()) {
    finished.complete(Nothing{});
    return finished.pending();
  }
  // Comes before the first message, so that the messages below have a session to go to.
  ensureChatSessionForCommand(text);
  appendMessage(OpsChatRole::user, text);
  appendMessage(OpsChatRole::status, ops::reply::kReceived);
  // runBusy passes on no text of its own, so the reply travels from the inner callback to the
  // outer one through this shared string.
  auto reply = std::make_shared<QString>();
  // The failure becomes a chat message here, never a toast as well.
  runBusy(
      [this, text, reply] {
        core::Completer<Nothing, SaaSError> ran;
        executeCommand(text).then(core::Guard(this), [ran, reply](const ReplyCall::Outcome& o) mutable {
          if (!o) return ran.complete(std::unexpected(o.error()));
          *reply = *o;
          ran.complete(Nothing{});
        });
        return ran.pending();
      },
      false)
      .then(core::Guard(this), [this, reply, finished](const BusyCall::Outcome& o) mutable {
        if (!o) {
          // Three outcomes: an error becomes a system message, true brings the assistant's reply,
          // and false adds nothing.
          appendMessage(OpsChatRole::system, ops::reply::kFailedPrefix + friendlyError(o.error()));
        } else if (*o) {
          appendMessage(OpsChatRole::assistant, *reply);
        }
        // Completes after a failure as well; the caller learns that the command is over, not how
        // it went.
        finished.complete(Nothing{});
      });
  return finished.pending();
}

core::Pending<QString, SaaSError> SocialOpsController::executeCommand(const QString& command) {
  auto run = std::make_shared<CommandRun>();
  run->console = this;
  run->command = command;
  run->flags = ops::parseCommandFlags(command);
  run->platform = ops::detectPlatform(command);
  // The last argument is the fallback count: 3 for a full loop, otherwise 2.
  run->count = ops::extractCount(command, run->flags.fullLoop ? 3 : 2);
  // Taken before the chain starts, since agents() may run on through several links before it
  // returns.
  const ReplyCall reply = run->done.pending();
  run->agents();
  return reply;
}

SocialOpsController::ActionCall SocialOpsController::createDefaultAgentsCore(bool silent) {
  // The roles as loaded last: a template made earlier in this pass is not
  // looked for again.
  auto roles = std::make_shared<const std::vector<Json>>(state().agentRoles);
  auto templates = std::make_shared<std::vector<Json>>();
  // forEach works on Json items, so each template is passed as its index and looked up again
  // inside the action.
  for (size_t i = 0; i < ops::agentRoleTemplates().size(); ++i) templates->push_back(Json(i));
  core::Completer<Nothing, SaaSError> done;
  forEach(
      templates, 0, this,
      [this, roles](const Json& index) -> ActionCall {
        const ops::AgentRoleTemplate& t = ops::agentRoleTemplates()[index.get<size_t>()];
        const QString key = QString::fromUtf8(t.roleKey), name = QString::fromUtf8(t.name);
        const Json* existing = nullptr;
        for (const Json& role : *roles) {
          // A role matches by key or by name, and the first match wins; a role whose key is empty
          // can thus still be found by name and completed.
          if (textAt(role, "role_key") == key || textAt(role, "name") == name) {
            existing = &role;
            break;
          }
        }
        // Drops the reply's body and keeps only success or failure, which gives create and update
        // the type forEach expects.
        auto ended = [](const services::SaaSCall<Json>& call) {
          return call.transform<Nothing>([](const services::SaaSCall<Json>::Outcome& o) -> std::expected<Nothing, SaaSError> {
            if (!o) return std::unexpected(o.error());
            return Nothing{};
          });
        };
        if (!existing) return ended(deps_.saas.createAgentRole(t.body()));
        // A matched role with both a key and skills is left alone without a request, so running
        // this again does not overwrite it. If either is empty, the role is updated with the
        // template's body.
        if (!textAt(*existing, "role_key").isEmpty() && !textAt(*existing, "skills").isEmpty()) {
          return ActionCall::done(Nothing{});
        }
        return ended(deps_.saas.updateAgentRole(textAt(*existing, "id"), t.body()));
      },
      [this, done, silent](std::optional<SaaSError> failure) mutable {
        if (failure) return done.complete(std::unexpected(*failure));
        // The lists are reloaded before done completes, because the command's next links read the
        // console's state. A failed reload therefore counts as a failure of the whole call.
        reloadThenToast(QStringLiteral("岗位 Agent 已补齐。"), silent).then([done](const ActionCall::Outcome& o) mutable {
          done.complete(o);
        });
      });
  return done.pending();
}

void SocialOpsController::createDefaultAgents() {
  // The same pass started outside a command, under runBusy's defaults instead of the chat's own
  // error message.
  runBusy([this] { return createDefaultAgentsCore(); });
}

}  // namespace orbilune::app::screens
