#include "tests/harness/dead_end_port.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace orbilune::testing {
namespace {

// A socket of a would-be server: SO_REUSEADDR as servers set it.
int bindAsAServerWould(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

int connectTo(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  const int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  const int err = rc == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

TEST(DeadEndPort, RefusesAtOnceAndNoServerCanTakeIt) {
  uint16_t port = 0;
  {
    const DeadEndPort dead;
    port = dead.port();
    EXPECT_NE(port, 0);
    EXPECT_EQ(dead.url("/v1"), "http://127.0.0.1:" + std::to_string(port) + "/v1");
    // Refused, not left to time out.
    EXPECT_EQ(connectTo(port), ECONNREFUSED);
    // A parallel test's server asking for this very port is turned away.
    const int taken = bindAsAServerWould(port);
    EXPECT_EQ(taken, -1) << "a server could listen on the dead end's port";
    if (taken >= 0) ::close(taken);
  }
  // Released with the object.
  const int after = bindAsAServerWould(port);
  EXPECT_GE(after, 0) << "the port stays held after the object is gone";
  if (after >= 0) ::close(after);
}

}  // namespace
}  // namespace orbilune::testing
