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
#include "cmd/server/routes.h"
#include "cmd/server/startup.h"
#include "cmd/server/wiring.h"
#include "internal/config/config.h"
#include "internal/repository/schema.h"
#include "pkg/platform/endpoints.h"
#include "pkg/platform/fs/executable.h"
#include "pkg/platform/host.h"
#include "pkg/platform/http/router.h"
#include "pkg/platform/http/server.h"
#include "pkg/platform/logger.h"
#include "pkg/platform/process/file_limit.h"

namespace fs = std::filesystem;
namespace platform = orbilune::platform;
namespace http = orbilune::platform::http;
namespace server = orbilune::server;
namespace config = orbilune::config;

namespace {

std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

// The program reads no arguments: the app passes "--port 8080", and the port
// comes from config.yaml all the same.
int main() {
  // Every connection takes a descriptor; the HTTP server budgets them from
  // the raised limit, and children get the original one back.
  const auto fileLimit = platform::process::raiseOpenFileLimit();

  // Step 1: the configuration directory.
  auto exeDir = orbilune::platform::fs::executableDir();
  if (!exeDir) {
    std::fprintf(stderr, "failed to get executable path: %s\n", exeDir.error().what());
    return 1;
  }
  const fs::path configDir = server::findConfigDir(*exeDir);

  // Step 2: config.yaml.
  const fs::path configPath = configDir / "config.yaml";
  auto loaded = config::Load(configPath);
  if (!loaded) {
    std::fprintf(stderr, "failed to load config from %s: %s\n", configPath.c_str(), loaded.error().what());
    return 1;
  }
  config::Config cfg = std::move(*loaded);

  // Step 3: the missing-key warning.
  if (server::apiKeyMissing(envOr("ORBILUNE_LLM_API_KEY"), cfg.llm.api_key)) {
    server::printMissingKeyWarning(stderr, cfg.llm.provider, cfg.llm.default_model);
  }

  // Step 4: agent templates.

  // Step 5: logging.
  auto sink = std::make_shared<platform::LogSink>(stdout, platform::minLevelFor(cfg.log.level));
  const platform::Logger log(sink);
  if (auto opened = sink->openFile((configDir / "logs" / "orbilune.log").string()); !opened) {
    log.warn().err(opened.error()).msg("无法创建日志文件，将仅使用控制台输出");
  }
  if (!fileLimit) log.warn().err(fileLimit.error()).msg("could not raise the open-file limit");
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
  // Read once, here; a user sees every outside address that is not the built-in one.
  for (const auto& o : platform::processEndpoints().overrides()) {
    log.info()
        .str("endpoint", platform::endpointInfo(o.id).name)
        .str("variable", o.variable)
        .str("url", o.url)
        .msg("outside endpoint replaced by the environment");
  }

  // Step 6: dev teams.
  log.info()
      .str("provider", cfg.llm.provider)
      .str("db_path", cfg.database.path)
      .i64("port", cfg.server.port)
      .str("config_dir", configDir.string())
      .msg("orbilune server starting");

  // Step 7: the database.
  auto started = orbilune::repository::startDatabase(cfg.database.path, configDir, log);
  if (!started) log.fatal().err(started.error().cause().value_or(started.error())).msg(started.error().message());
  std::shared_ptr<orbilune::platform::orm::Db> db = *started;

  // Step 8: the language-model provider.

  // Steps 9 to 16: the component wiring.
  server::Components components = server::wireComponents({.config = cfg, .logger = log, .database = db});

  // Step 18 starts here so a signal that arrives while the listener comes up
  // is not lost: the signal queue exists before anyone can reach the port.
  boost::asio::io_context signals;
  boost::asio::signal_set stopSignals(signals, SIGINT, SIGTERM);
  stopSignals.async_wait([](const boost::system::error_code&, int) {});

  // Step 17: HTTP.
  http::Router router;
  server::FrameSettings frame;
  frame.version = ORBILUNE_VERSION;
  frame.allowedOrigins = cfg.server.allowed_origins;
  frame.host = cfg.server.host;
  frame.port = static_cast<int>(cfg.server.port);
  server::installHttpFrame(router, frame, log);
  server::registerRoutes(router, {.config = cfg, .repositories = components.repositories, .logger = log});

  http::ServerOptions options;
  options.logger = log;
  http::Server httpServer(router, options);
  const std::string addr = cfg.server.host + ":" + std::to_string(cfg.server.port);
  // The I/O threads are the background task that serves; a listener that
  // cannot start leaves the process waiting for a signal, without HTTP.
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

  // Step 18: wait for the first interrupt or terminate signal.
  signals.run_one();
  log.info().msg("shutting down server...");
  httpServer.stop();
  // Background components stop here, scheduler first, then the hub.
  components = {};
  db.reset();
  log.info().msg("server stopped");
  sink->closeFile();
  return 0;
}
