#pragma once
// A loopback port for "nothing answers here": this process binds it and
// never listens, so a connect is refused at once, and no other test's
// server can take the port while the object lives (a port merely found
// free can be, and a fixed low port like 9 may have a listener).

#include <cstdint>
#include <string>
#include <string_view>

namespace orbilune::testing {

class DeadEndPort {
 public:
  DeadEndPort();
  ~DeadEndPort();
  DeadEndPort(const DeadEndPort&) = delete;
  DeadEndPort& operator=(const DeadEndPort&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port><path>"
  std::string url(std::string_view path = "") const;

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace orbilune::testing
