/*
 * Tables of inputs pin two decisions the handshake makes before it accepts a socket: whether the
 * request's origin is admitted, and whether its Upgrade value asks for WebSocket. Origin rows run
 * through a fresh OriginCheck built from the row's own list, while the token cases call a free
 * function and need no set-up.
 */
#include "pkg/websocket/origin_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orbilune::websocket {
namespace {

TEST(OriginCheck, AdmitsTheAppLoopbackPagesAndListedOriginsOnly) {
  const std::vector<std::string> none;
  const std::vector<std::string> app = {"http://app.local"};
  const std::vector<std::string> any = {"http://app.local", "*"};
  struct Case {
    // Held by reference, so the three lists above must outlive the table.
    const std::vector<std::string>& allowed;
    std::optional<std::string> origin;
    bool admitted;
  };
  const Case cases[] = {
      // The desktop app (no Origin) and pages of this machine, as on the HTTP routes.
      {none, std::nullopt, true},
      {none, "", false},
      {none, "http://localhost:5173", true},
      {none, "https://localhost", true},
      {none, "http://127.0.0.1:8080", true},
      {none, "http://[::1]:3000", true},
      {none, "https://evil.example", false},
      {none, "http://localhost.evil.example", false},
      {none, "http://localhost:5173.evil.example", false},
      {none, "http://localhost:", false},
      {none, "http://localhost/app", false},
      {none, "http://LOCALHOST:5173", true},
      {none, "ws://localhost:5173", false},
      {none, "http://127.0.0.2", true},
      {none, "null", false},
      // A list: exact bytes, beside the loopback pages.
      {app, std::nullopt, true},
      {app, "", false},
      {app, "http://app.local", true},
      {app, "http://APP.local", false},
      {app, "http://app.local/", false},
      {app, "http://localhost:5173", true},
      {any, "https://evil.example", true},
  };
  for (const Case& c : cases) {
    const OriginCheck check(c.allowed);
    // Keeps a missing header apart from an empty one: with no list, nullopt is admitted and "" is
    // refused. The view borrows the row's string, which outlives the check.
    const auto origin = c.origin ? std::optional<std::string_view>(*c.origin) : std::nullopt;
    EXPECT_EQ(check.allows(origin), c.admitted)
        << (c.origin ? *c.origin : "(none)") << " with " << c.allowed.size() << " allowed";
  }
}

TEST(OriginCheck, TheUpgradeTokenIsTakenInAnyCase) {
  for (const char* upgrade : {"websocket", "WebSocket", "WEBSOCKET"}) EXPECT_TRUE(asksForWebSocket(upgrade)) << upgrade;
  // Near misses: the whole value has to match, so the extra letter in websockets is enough to
  // refuse it.
  for (const char* upgrade : {"", "websockets", "h2c", "web socket"}) {
    EXPECT_FALSE(asksForWebSocket(upgrade)) << upgrade;
  }
}

}  // namespace
}  // namespace orbilune::websocket
