/*
 * Reserves a loopback port by binding a socket that never listens, and keeps the descriptor open
 * until destruction so that the port stays taken.
 */
#include "tests/harness/dead_end_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace orbilune::testing {

DeadEndPort::DeadEndPort() {
  // No SO_REUSEADDR: without it on both sockets nobody else can bind here.
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // Port 0, left by the zeroed address, lets the kernel choose a port; getsockname then reads the
  // choice back into addr.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd_);
    throw std::runtime_error("bind to a loopback port failed");
  }
  port_ = ntohs(addr.sin_port);
}

DeadEndPort::~DeadEndPort() { ::close(fd_); }

std::string DeadEndPort::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace orbilune::testing
