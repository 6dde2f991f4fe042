// orbilune-server: start-up in a fixed order, serve HTTP, stop on a signal.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "cmd/server/http_frame.h"
#include "cmd/server/provider_slot.h"
#include "cmd/server/routes.h"
#include "cmd/server/startup.h"
#include "cmd/server/wiring.h"
#include "internal/agent/scheduler.h"
#include "internal/collaboration/orchestrator.h"
#include "internal/config/agent_templates.h"
#include "internal/config/config.h"
#include "internal/config/dev_team_store.h"
#include "internal/config/dev_teams.h"
#include "internal/handler/route_pools.h"
#include "internal/repository/schema.h"
#include "pkg/platform/endpoints.h"
#include "pkg/platform/env.h"
#include "pkg/platform/fs/executable.h"
#include "pkg/platform/host.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/http/server.h"
#include "pkg/platform/logger.h"
#include "pkg/platform/orm/db.h"
#include "pkg/platform/process/file_limit.h"
#include "pkg/websocket/server.h"

namespace fs = std::filesystem;
namespace platform = orbilune::platform;
namespace http = orbilune::platform::http;
namespace orm = orbilune::platform::orm;
namespace server = orbilune::server;
namespace config = orbilune::config;
namespace repository = orbilune::repository;

namespace {

struct Configuration {
  fs::path dir;
  config::Config cfg;
};

// Where the configuration lives and what config.yaml says. Logging is not
// open yet, so a failure is printed to stderr and ends start-up.
std::optional<Configuration> loadConfiguration() {
  auto exeDir = platform::fs::executableDir();
  if (!exeDir) {
    std::fprintf(stderr, "failed to get executable path: %s\n", exeDir.error().what());
    return std::nullopt;
  }
  const fs::path configDir = server::findConfigDir(*exeDir);
  const fs::path configPath = configDir / "config.yaml";
  auto loaded = config::Load(configPath);
  if (!loaded) {
    std::fprintf(stderr, "failed to load config from %s: %s\n", configPath.c_str(), loaded.error().what());
    return std::nullopt;
  }
  return Configuration{configDir, std::move(*loaded)};
}

void warnIfKeyMissing(const platform::Env& env, const config::Config& cfg) {
  if (server::apiKeyMissing(env.variable("ORBILUNE_LLM_API_KEY"), cfg.llm.api_key)) {
    server::printMissingKeyWarning(stderr, cfg.llm.provider, cfg.llm.default_model);
  }
}

// configs/agent_templates.yaml. Logging is not open yet, so a failure is
// printed to stderr and ends start-up.
std::shared_ptr<const config::AgentTemplatesConfig> loadAgentTemplates(const fs::path& configDir) {
  auto templates = config::LoadAgentTemplates(configDir / "configs" / "agent_templates.yaml");
  if (!templates) {
    std::fprintf(stderr, "failed to load agent templates: %s\n", templates.error().what());
    return nullptr;
  }
  return std::make_shared<const config::AgentTemplatesConfig>(std::move(*templates));
}

struct Logging {
  std::shared_ptr<platform::LogSink> sink;
  platform::Logger log;
};

// The JSON log on stdout, and in logs/orbilune.log when that can be opened.
Logging openLogging(const config::Config& cfg, const fs::path& configDir) {
  auto sink = std::make_shared<platform::LogSink>(stdout, platform::minLevelFor(cfg.log.level));
  const platform::Logger log(sink);
  if (auto opened = sink->openFile((configDir / "logs" / "orbilune.log").string()); !opened) {
    log.warn().err(opened.error()).msg("无法创建日志文件，将仅使用控制台输出");
  }
  // The I/O threads queue lines rather than write them.
  sink->startWriter();
  return Logging{sink, log};
}

// What the configuration leaves open that the user should know of.
void warnAboutConfiguration(const platform::Logger& log, const config::Config& cfg) {
  if (cfg.api_key_unseal_error) {
    log.warn().err(*cfg.api_key_unseal_error).msg("sealed llm.api_key could not be unsealed; no key is used");
  }
  if (!platform::isLoopbackListenHost(cfg.server.host)) {
    log.warn().str("host", cfg.server.host).msg("server.host is not a loopback address; the API is reachable from the network");
  }
  for (const auto& origin : cfg.server.allowed_origins) {
    if (origin == "*") {
      log.warn().msg("server.allowed_origins contains \"*\": every web origin may call this server");
      break;
    }
  }
}

// Read once, here; a user sees every outside address that is not the built-in one.
void logEndpointOverrides(const platform::Logger& log, const platform::Env& env) {
  for (const auto& o : env.endpoints().overrides()) {
    log.info()
        .str("endpoint", platform::endpointInfo(o.id).name)
        .str("variable", o.variable)
        .str("url", o.url)
        .msg("outside endpoint replaced by the environment");
  }
}

// configs/devteam.yaml; a file that will not load leaves the server with
// no teams rather than stopping it.
std::shared_ptr<config::DevTeamStore> loadDevTeams(const fs::path& configDir, const platform::Logger& log) {
  const fs::path path = configDir / "configs" / "devteam.yaml";
  log.info().str("path", path.string()).msg("loading dev teams from");
  auto loaded = config::LoadDevTeams(path);
  config::DevTeamsConfig teams;
  if (loaded) {
    teams = std::move(*loaded);
  } else {
    log.warn().err(loaded.error()).msg("failed to load dev teams");
  }
  log.info().i64("teams", static_cast<int64_t>(teams.Teams.size())).msg("dev teams loaded");
  return std::make_shared<config::DevTeamStore>(std::move(teams));
}

void logStarting(const platform::Logger& log, const config::Config& cfg, const fs::path& configDir) {
  log.info()
      .str("provider", cfg.llm.provider)
      .str("db_path", cfg.database.path)
      .i64("port", cfg.server.port)
      .str("config_dir", configDir.string())
      .msg("orbilune server starting");
}

// The database with its schema migrated; a failure is fatal.
std::shared_ptr<orm::Db> startDatabase(const config::Config& cfg, const fs::path& configDir,
                                       const platform::Logger& log) {
  auto db = repository::startDatabase(cfg.database.path, configDir, log);
  if (!db) {
    const platform::Error& e = db.error();
    log.fatal().err(e.cause().value_or(e)).msg(e.message());  // ends the process
    return nullptr;
  }
  return *db;
}

// The provider llm.provider names, from a factory over the live llm block;
// a name without a client is fatal.
std::shared_ptr<server::ProviderSlot> startProvider(const config::Config& cfg, const platform::Logger& log,
                                                    std::shared_ptr<const platform::Env> env) {
  auto slot = server::makeProviderSlot(cfg.llm, log, orbilune::llm::FactoryEnvironment::of(std::move(env)));
  if (!slot) {
    log.fatal().err(slot.error()).str("provider", cfg.llm.provider).msg("failed to create LLM provider");
    return nullptr;
  }
  log.info().str("provider", (*slot)->provider->Name()).msg("LLM provider initialized");
  return *slot;
}

// The frame (guards, CORS, error answers) and then every route.
void buildRouter(http::Router& router, const config::Config& cfg, const server::Components& components,
                 const platform::Logger& log) {
  server::FrameSettings frame;
  frame.version = ORBILUNE_VERSION;
  frame.allowedOrigins = cfg.server.allowed_origins;
  frame.host = cfg.server.host;
  frame.port = static_cast<int>(cfg.server.port);
  server::installHttpFrame(router, frame, log);
  server::registerRoutes(router, orbilune::handler::Services(cfg, components, log));
}

// The I/O threads are the background task that serves; a listener that
// cannot start leaves the process waiting for a signal, without HTTP.
void startServing(http::Server& httpServer, const config::Config& cfg, const platform::Logger& log) {
  const std::string addr = cfg.server.host + ":" + std::to_string(cfg.server.port);
  log.info().str("addr", addr).msg("server listening");
  // A port outside the TCP range would otherwise wrap silently in the cast.
  auto listening = cfg.server.port < 0 || cfg.server.port > 65535
                       ? platform::Result<void>(platform::fail("listen tcp: address " + addr + ": invalid port"))
                       : httpServer.listen(cfg.server.host, static_cast<int>(cfg.server.port));
  if (!listening) {
    log.info().err(listening.error()).msg("server stopped");
  } else {
    httpServer.start();
  }
}

// Interrupt and terminate, queued from before the port opens, so a signal
// that arrives while the listener comes up is not lost.
class StopSignals {
 public:
  StopSignals() : set_(io_, SIGINT, SIGTERM) {
    set_.async_wait([](const boost::system::error_code&, int) {});
  }
  // Returns at the first of them.
  void wait() { io_.run_one(); }

 private:
  boost::asio::io_context io_;
  boost::asio::signal_set set_;
};

}  // namespace

// The program reads no arguments: the app passes "--port 8080", and the port
// comes from config.yaml all the same. The program's own name is kept for
// finding its directory when the executable's path cannot be read.
int main(int argc, char** argv) {
  // The environment is copied here, before anything else reads it.
  const std::shared_ptr<const platform::Env> env = platform::processEnv();
  if (argc > 0 && argv[0]) platform::fs::setProgramArgument(argv[0]);
  // Every connection takes a descriptor; the HTTP server budgets them from
  // the raised limit, and children get the original one back.
  const auto fileLimit = platform::process::raiseOpenFileLimit();

  auto configuration = loadConfiguration();
  if (!configuration) return 1;
  const fs::path& configDir = configuration->dir;
  const config::Config& cfg = configuration->cfg;
  warnIfKeyMissing(*env, cfg);
  // From here on the server reads its variables from the Env's copy only;
  // the secrets' bytes leave the block a child could read at
  // /proc/<pid>/environ.
  const auto cleared = server::clearSecretsFromEnvironmentBlock({cfg.llm.api_key, cfg.llm.base_url});

  const auto agentTemplates = loadAgentTemplates(configDir);
  if (!agentTemplates) return 1;

  Logging logging = openLogging(cfg, configDir);
  const platform::Logger& log = logging.log;
  if (!fileLimit) log.warn().err(fileLimit.error()).msg("could not raise the open-file limit");
  if (!cleared) log.warn().err(cleared.error()).msg("could not clear secrets from the process environment");
  warnAboutConfiguration(log, cfg);
  logEndpointOverrides(log, *env);

  const auto teams = loadDevTeams(configDir, log);
  logStarting(log, cfg, configDir);

  std::shared_ptr<orm::Db> db = startDatabase(cfg, configDir, log);

  std::shared_ptr<server::ProviderSlot> provider = startProvider(cfg, log, env);
  server::Components components = server::wireComponents({.config = cfg,
                                                          .logger = log,
                                                          .database = db,
                                                          .provider = provider,
                                                          .teams = teams,
                                                          .agentTemplates = agentTemplates,
                                                          .configPath = configDir / "config.yaml",
                                                          .env = env});

  StopSignals stopSignals;
  http::Router router;
  buildRouter(router, cfg, components, log);
  http::ServerOptions options;
  options.logger = log;
  options.pools = orbilune::handler::routePools();
  // Uploads are kept here, unnamed, while they arrive.
  options.spoolDir = env->tempDir();
  http::Server httpServer(router, options);
  if (components.hub) components.hub->ServeUpgrades(httpServer);
  startServing(httpServer, cfg, log);

  stopSignals.wait();
  // Shutdown keeps the order wiring.h gives.
  log.info().msg("shutting down server...");
  if (components.cancelScheduler) components.cancelScheduler();
  if (components.scheduler) components.scheduler->Close();
  if (components.orchestrator) components.orchestrator->Shutdown();
  if (components.hub) components.hub->Close();
  httpServer.stop();
  components = {};
  db.reset();
  log.info().msg("server stopped");
  logging.sink->closeFile();
  return 0;
}
