#pragma once
// Which web origins may open the hub's WebSocket.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbilune::websocket {

class OriginCheck {
 public:
  // server.allowed_origins as configured.
  explicit OriginCheck(std::vector<std::string> allowed);

  // A request without an Origin, or with an empty one, always passes: the
  // desktop app sends none. With a list, "*" or an entry equal byte for byte
  // passes. Without one, only pages served from this machine pass
  // (http or https, host localhost, 127.0.0.1 or [::1], any port): any
  // other web page could otherwise join rooms and read their history.
  bool allows(std::optional<std::string_view> origin) const;

 private:
  std::vector<std::string> allowed_;
};

}  // namespace orbilune::websocket
