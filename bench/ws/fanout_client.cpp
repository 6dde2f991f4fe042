// Room fan-out client for bench/ws_fanout.sh: N members join room "fanout",
// one more connection sends agent_status frames 100 ms apart, and for each
// frame the time until the last member has it is taken; p50/p95 printed as
// the shared bench folder's fanout.py prints them, so either client can
// measure either server.
//
// Usage: orbilune_bench_ws_fanout ws://127.0.0.1:PORT/ws [clients=1000] [frames=40] [threads]
//
// Members are spread over threads (default: the CPUs it may use, at most 8),
// each an epoll loop over its own sockets with WebSocket framing of its own,
// so reading the frames costs microseconds and the figure is the server's.
// A member "has" a frame when a text message whose "content" is the frame's
// marker arrives after the frame was sent (a join's history replay of an
// earlier round does not count). Arrival times are taken right after the
// read that completed the message, on CLOCK_MONOTONIC (FANOUT_KERNEL_TIME=1:
// when the socket received it).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using Clock = std::chrono::steady_clock;

struct Target {
  std::string host;
  std::uint16_t port = 0;
  std::string path;
};

bool parseUrl(std::string_view url, Target& t) {
  constexpr std::string_view scheme = "ws://";
  if (!url.starts_with(scheme)) return false;
  url.remove_prefix(scheme.size());
  const auto slash = url.find('/');
  const std::string_view authority = url.substr(0, slash);
  t.path = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
  const auto colon = authority.rfind(':');
  if (colon == std::string_view::npos) return false;
  t.host = std::string(authority.substr(0, colon));
  t.port = static_cast<std::uint16_t>(std::atoi(std::string(authority.substr(colon + 1)).c_str()));
  return t.port != 0;
}

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "fanout client: %s: %s\n", what, std::strerror(errno));
  std::exit(2);
}

bool sendAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 1000);
        continue;
      }
      return false;
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// A client frame: masked, as a client must send.
std::string maskedFrame(std::uint8_t opcode, std::string_view payload, std::mt19937& rng) {
  std::string f;
  f.push_back(static_cast<char>(0x80 | opcode));
  const std::size_t n = payload.size();
  if (n < 126) {
    f.push_back(static_cast<char>(0x80 | n));
  } else if (n < 65536) {
    f.push_back(static_cast<char>(0x80 | 126));
    f.push_back(static_cast<char>(n >> 8));
    f.push_back(static_cast<char>(n & 0xff));
  } else {
    f.push_back(static_cast<char>(0x80 | 127));
    for (int i = 7; i >= 0; --i) f.push_back(static_cast<char>((static_cast<std::uint64_t>(n) >> (8 * i)) & 0xff));
  }
  const std::uint32_t key = rng();
  char mask[4];
  std::memcpy(mask, &key, 4);
  f.append(mask, 4);
  for (std::size_t i = 0; i < n; ++i) f.push_back(static_cast<char>(payload[i] ^ mask[i % 4]));
  return f;
}

// Connects and upgrades; returns the blocking socket and leaves in `rest`
// whatever followed the 101 response.
int openWebSocket(const Target& t, std::mt19937& rng, std::string& rest) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) die("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(t.port);
  if (::inet_pton(AF_INET, t.host.c_str(), &addr.sin_addr) != 1) {
    std::fprintf(stderr, "fanout client: host must be an IPv4 address: %s\n", t.host.c_str());
    std::exit(2);
  }
  for (int attempt = 0;; ++attempt) {
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
    if (attempt >= 50) die("connect");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  static constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string key;
  for (int i = 0; i < 21; ++i) key.push_back(kB64[rng() % 64]);
  key += "Q==";  // 16 bytes in base64 end with a padded quad
  const std::string req = "GET " + t.path + " HTTP/1.1\r\nHost: " + t.host + ":" + std::to_string(t.port) +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
                          "\r\nSec-WebSocket-Version: 13\r\n\r\n";
  if (!sendAll(fd, req.data(), req.size())) die("send upgrade");
  std::string head;
  char buf[4096];
  for (;;) {
    const ssize_t r = ::recv(fd, buf, sizeof buf, 0);
    if (r <= 0) die("upgrade response");
    head.append(buf, static_cast<std::size_t>(r));
    if (const auto end = head.find("\r\n\r\n"); end != std::string::npos) {
      if (head.compare(0, 12, "HTTP/1.1 101") != 0) {
        std::fprintf(stderr, "fanout client: upgrade refused: %s\n", head.substr(0, head.find('\r')).c_str());
        std::exit(2);
      }
      rest = head.substr(end + 4);
      return fd;
    }
  }
}

// One text message that may carry a marker, with when it arrived.
struct Arrival {
  Clock::time_point at;
  std::uint32_t member;
  std::string text;
};

// A connection's reading side: bytes not yet a whole frame, and the text of
// a fragmented message so far.
struct Reader {
  int fd = -1;
  std::uint32_t member = 0;
  std::string buf;
  std::string message;
  bool inMessage = false;
};

// Takes whole frames out of r.buf. Text messages that may hold a marker are
// kept with `at`; pings get their pong.
void drainFrames(Reader& r, Clock::time_point at, std::vector<Arrival>& out, std::mt19937& rng) {
  std::size_t pos = 0;
  const auto* b = reinterpret_cast<const unsigned char*>(r.buf.data());
  for (;;) {
    const std::size_t avail = r.buf.size() - pos;
    if (avail < 2) break;
    const bool fin = (b[pos] & 0x80) != 0;
    const unsigned opcode = b[pos] & 0x0f;
    const bool masked = (b[pos + 1] & 0x80) != 0;
    std::uint64_t len = b[pos + 1] & 0x7f;
    std::size_t head = 2;
    if (len == 126) {
      if (avail < 4) break;
      len = (std::uint64_t{b[pos + 2]} << 8) | b[pos + 3];
      head = 4;
    } else if (len == 127) {
      if (avail < 10) break;
      len = 0;
      for (int i = 0; i < 8; ++i) len = (len << 8) | b[pos + 2 + i];
      head = 10;
    }
    const std::size_t maskAt = pos + head;
    if (masked) head += 4;
    if (avail < head + len) break;
    std::string_view payload(r.buf.data() + pos + head, len);
    std::string unmasked;
    if (masked) {
      unmasked.assign(payload);
      for (std::size_t i = 0; i < unmasked.size(); ++i) unmasked[i] ^= r.buf[maskAt + i % 4];
      payload = unmasked;
    }
    if (opcode == 0x9) {
      const std::string pong = maskedFrame(0xA, payload, rng);
      sendAll(r.fd, pong.data(), pong.size());
    } else if (opcode == 0x1 || opcode == 0x2 || (opcode == 0x0 && r.inMessage)) {
      if (opcode != 0x0) r.message.clear();
      r.message.append(payload);
      r.inMessage = !fin;
      if (fin && r.message.find("\"fan-") != std::string::npos) out.push_back({at, r.member, r.message});
    }
    pos += head + len;
  }
  r.buf.erase(0, pos);
}

struct Worker {
  std::vector<Reader> readers;
  std::vector<Arrival> arrivals;
  std::thread thread;
};

void runMembers(Worker& w, const Target& t, std::uint32_t first, std::uint32_t count, std::atomic<int>& joined,
                const std::atomic<bool>& stop) {
  std::mt19937 rng(first * 2654435761u + 1);
  const int ep = ::epoll_create1(0);
  if (ep < 0) die("epoll_create1");
  w.readers.resize(count);
  // FANOUT_KERNEL_TIME=1: a frame arrives when the member's socket has it
  // (the kernel's receive time), not when this thread reads it, so a client
  // thread that waits for a CPU does not count against the server.
  const bool kernelTime = std::getenv("FANOUT_KERNEL_TIME") != nullptr;
  const auto realtimeAhead = std::chrono::system_clock::now().time_since_epoch() - Clock::now().time_since_epoch();
  const std::string join = maskedFrame(0x1, R"({"type":"join","room":"fanout"})", rng);
  for (std::uint32_t i = 0; i < count; ++i) {
    Reader& r = w.readers[i];
    r.member = first + i;
    r.fd = openWebSocket(t, rng, r.buf);
    if (kernelTime) {
      const int one = 1;
      if (::setsockopt(r.fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one) != 0) die("SO_TIMESTAMPNS");
    }
    if (!sendAll(r.fd, join.data(), join.size())) die("send join");
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u32 = i;
    if (::epoll_ctl(ep, EPOLL_CTL_ADD, r.fd, &ev) != 0) die("epoll_ctl");
    joined.fetch_add(1);
    // Gentle on the accept queue, as the peer client is.
    if (i % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::vector<epoll_event> events(256);
  char buf[65536];
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
  while (!stop.load(std::memory_order_relaxed)) {
    const int n = ::epoll_wait(ep, events.data(), static_cast<int>(events.size()), 20);
    for (int e = 0; e < n; ++e) {
      Reader& r = w.readers[events[static_cast<std::size_t>(e)].data.u32];
      iovec iov{buf, sizeof buf};
      msghdr msg{};
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      const ssize_t got = ::recvmsg(r.fd, &msg, MSG_DONTWAIT);
      if (got <= 0) {
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        ::epoll_ctl(ep, EPOLL_CTL_DEL, r.fd, nullptr);
        continue;
      }
      auto at = Clock::now();
      if (kernelTime) {
        // The socket's arrival time of the newest bytes read (the realtime
        // clock), moved onto the steady one.
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
          if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec ts{};
            std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
            at = Clock::time_point(std::chrono::duration_cast<Clock::duration>(
                std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec) - realtimeAhead));
          }
        }
      }
      r.buf.append(buf, static_cast<std::size_t>(got));
      drainFrames(r, at, w.arrivals, rng);
    }
  }
  for (auto& r : w.readers) ::close(r.fd);
  ::close(ep);
}

unsigned allowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(CPU_COUNT(&set));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s ws://127.0.0.1:PORT/ws [clients=1000] [frames=40] [threads]\n", argv[0]);
    return 2;
  }
  Target target;
  if (!parseUrl(argv[1], target)) {
    std::fprintf(stderr, "fanout client: not a ws://HOST:PORT/PATH address: %s\n", argv[1]);
    return 2;
  }
  const auto clients = static_cast<std::uint32_t>(argc > 2 ? std::atoi(argv[2]) : 1000);
  const int frames = argc > 3 ? std::atoi(argv[3]) : 40;
  unsigned threads = argc > 4 ? static_cast<unsigned>(std::atoi(argv[4])) : std::min(allowedCpus(), 8u);
  threads = std::clamp(threads, 1u, std::max(clients, 1u));

  std::atomic<int> joined{0};
  std::atomic<bool> stop{false};
  std::vector<Worker> workers(threads);
  for (unsigned i = 0; i < threads; ++i) {
    const std::uint32_t first = clients / threads * i + std::min(i, clients % threads);
    const std::uint32_t count = clients / threads + (i < clients % threads ? 1 : 0);
    workers[i].thread = std::thread(runMembers, std::ref(workers[i]), std::cref(target), first, count,
                                    std::ref(joined), std::cref(stop));
  }
  while (joined.load() < static_cast<int>(clients)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::seconds(1));

  // The sender; what comes back to it (on a server that joins it to the
  // room) is read and dropped.
  std::mt19937 rng(12345);
  std::string rest;
  const int sender = openWebSocket(target, rng, rest);
  auto drainSender = [&](Clock::time_point until) {
    char buf[65536];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return;
      pollfd p{sender, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) > 0 && ::recv(sender, buf, sizeof buf, MSG_DONTWAIT) == 0) return;
    }
  };
  std::map<std::string, Clock::time_point> sent;
  for (int k = 0; k < frames; ++k) {
    const std::string marker = "fan-" + std::to_string(k);
    const std::string text = R"({"type":"agent_status","room":"fanout","content":")" + marker +
                             R"(","sender_type":"agent"})";
    const std::string frame = maskedFrame(0x1, text, rng);
    sent[marker] = Clock::now();
    if (!sendAll(sender, frame.data(), frame.size())) die("send frame");
    drainSender(Clock::now() + std::chrono::milliseconds(100));
  }
  drainSender(Clock::now() + std::chrono::seconds(2));
  stop.store(true);
  for (auto& w : workers) w.thread.join();
  ::close(sender);

  // Per marker and member, the first arrival after the send; the frame's
  // figure is the last member's.
  std::map<std::string, std::vector<Clock::time_point>> firstAt;
  for (auto& w : workers) {
    for (auto& a : w.arrivals) {
      const auto j = nlohmann::json::parse(a.text, nullptr, false);
      if (!j.is_object()) continue;
      const auto c = j.find("content");
      if (c == j.end() || !c->is_string()) continue;
      const auto s = sent.find(c->get<std::string>());
      if (s == sent.end() || a.at < s->second) continue;
      auto& times = firstAt[s->first];
      if (times.empty()) times.assign(clients, Clock::time_point::max());
      times[a.member] = std::min(times[a.member], a.at);
    }
  }
  std::vector<double> lat;
  // FANOUT_SPREAD=1: each frame's first, middle and last member, to see
  // whether the wait is before the first write or between the writes.
  const bool spread = std::getenv("FANOUT_SPREAD") != nullptr;
  for (auto& [marker, times] : firstAt) {
    const auto last = *std::max_element(times.begin(), times.end());
    if (last == Clock::time_point::max()) continue;
    const auto ms = [&](Clock::time_point t) { return std::chrono::duration<double, std::milli>(t - sent[marker]).count(); };
    lat.push_back(ms(last));
    if (spread) {
      std::sort(times.begin(), times.end());
      std::fprintf(stderr, "%s first %.1f mid %.1f last %.1f ms\n", marker.c_str(), ms(times.front()),
                   ms(times[times.size() / 2]), ms(last));
    }
  }
  if (lat.empty()) {
    std::printf("clients %u: no broadcast reached every member\n", clients);
    return 1;
  }
  std::sort(lat.begin(), lat.end());
  const auto p = [&](double q) { return lat[std::min(lat.size() - 1, static_cast<std::size_t>(q * lat.size()))]; };
  std::printf("clients %u: %zu/%d broadcasts reached all; last-member latency p50 %.1f ms, p95 %.1f ms\n", clients,
              lat.size(), frames, p(0.5), p(0.95));
  return 0;
}
