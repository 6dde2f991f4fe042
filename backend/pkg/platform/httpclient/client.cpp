/*
 * Runs HTTP requests over libcurl, either in one transfer or as a chain of hops that are each
 * checked against an outbound policy. A call enters through the client, and dispatch picks the
 * path: perform sets up one curl handle and blocks until it finishes, while performOutbound admits
 * each URL, calls perform for one hop and builds the next request from the redirect. During a
 * transfer the curl callbacks write status, headers, body and failure causes into one Transfer
 * object, which perform then turns into a response or an error. Transfers with no address policy
 * and no fixed addresses also share a process-wide cache.
 */
#include "pkg/platform/httpclient/client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "pkg/platform/httpclient/outbound_policy.h"
#include "pkg/platform/os_error.h"
#include "pkg/platform/text.h"

namespace orbilune::platform::httpclient {

namespace {

// Strips spaces and tabs in front, and also CR and LF behind, so the bare CRLF that ends a header
// block trims to empty, which onHeader relies on. The result is a view into the argument and lives
// no longer than it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// Must run before other curl calls, so perform starts with it. The once flag makes concurrent
// first requests wait for a single initialisation.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The process-wide connection, DNS and TLS session cache. Leaked on purpose:
// a transfer on a detached thread may still use it while the process exits.
class SharedCache {
 public:
  static CURLSH* handle() {
    static SharedCache* cache = new SharedCache;
    return cache->share_;
  }

 private:
  SharedCache() : share_(curl_share_init()) {
    // The cache is used from several threads, so the lock callbacks and their user pointer are set
    // before the kinds of shared data are switched on.
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &SharedCache::lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &SharedCache::unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  // The access kind is ignored: readers take the same exclusive mutex as writers. curl's data kind
  // is the index into the array, so transfers touching different kinds do not block each other.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<SharedCache*>(self)->mutexes_.at(data).lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<SharedCache*>(self)->mutexes_.at(data).unlock();
  }

  CURLSH* share_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;  // one per kind of cached data
};

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The redirects that carry on to a Location. Other 3xx answers, such as 304, reach the caller as
// ordinary responses.
bool followedStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One hop of a request whose redirects the client follows itself.
struct Hop {
  std::string prefix;                   // of error texts: the first URL's
  bool stopAtRedirect = false;          // a redirect to follow ends the transfer after its headers
  std::optional<std::string> location;  // set when it did
};

// What the curl callbacks of one transfer share.
struct Transfer {
  CURL* easy = nullptr;
  const Context* ctx = nullptr;
  const Options* options = nullptr;
  const ChunkHandler* onChunk = nullptr;
  Hop* hop = nullptr;
  Response response;
  std::size_t bodyBytes = 0;  // delivered so far, for the cap
  bool overCap = false;       // the cap stopped the transfer
  // A callback can only hand curl a failure code, so the real cause is kept here and in
  // policyError until perform builds the error.
  std::optional<Error> handlerError;
  std::optional<Error> policyError;

  // curl calls this once per header line, status lines and the closing blank line included.
  // Returning anything but the full length aborts the transfer.
  static size_t onHeader(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    const std::string_view line(data, size * n);
    if (line.starts_with("HTTP/")) {
      // A new response begins (after a redirect or a 100 Continue).
      t->response.headers.clear();
      const auto sp = line.find(' ');
      const std::string_view rest = sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1);
      // For "HTTP/1.1 404 Not Found" the rest is "404 Not Found", giving status 404 and reason
      // "Not Found". A status line without a phrase leaves the reason empty, and perform fills it
      // from reasonPhrase.
      t->response.status = std::atoi(std::string(rest.substr(0, 3)).c_str());
      t->response.reason = std::string(trim(rest.size() > 3 ? rest.substr(3) : std::string_view()));
      return size * n;
    }
    // Only at the blank line are the headers complete, so the search for Location waits until
    // then. A redirect status without that header falls through, and its body is read like that of
    // any other response.
    if (trim(line).empty() && t->hop && t->hop->stopAtRedirect && followedStatus(t->response.status)) {
      // The redirect's body is never read: the next hop is the caller's.
      if (auto location = findHeader(t->response.headers, "Location")) {
        t->hop->location = std::move(*location);
        // The short count makes curl fail with a write error; perform tests location before the
        // result code, so this counts as success.
        return 0;
      }
    }
    // Splits at the first colon, so colons inside a value survive. The blank line has none and
    // adds nothing.
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      t->response.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                       std::string(trim(line.substr(colon + 1))));
    }
    return size * n;
  }

  static size_t onBody(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<Transfer*>(self);
    std::string_view chunk(data, size * n);
    const std::size_t cap = t->options->maxBodyBytes;
    // bodyBytes never exceeds the cap, so the subtraction cannot wrap. With a cap of 10 and 8
    // bytes delivered, a chunk of 5 is cut to 2 and sets overCap; a chunk of exactly 2 fits and
    // the transfer goes on. A cap of 0 means no limit.
    if (cap > 0 && chunk.size() > cap - t->bodyBytes) {
      chunk = chunk.substr(0, cap - t->bodyBytes);
      t->overCap = true;
    }
    if (!t->onChunk && t->bodyBytes == 0) t->reserveBody();
    t->bodyBytes += chunk.size();
    if (!t->onChunk) {
      t->response.body.append(chunk);
    } else if (!chunk.empty()) {
      // The handler gets the response with status and headers already filled in, and its body
      // stays empty. An error from it ends the transfer.
      if (auto r = (*t->onChunk)(t->response, chunk); !r) {
        t->handlerError = r.error();
        return CURL_WRITEFUNC_ERROR;
      }
    }
    // Past the cap nothing more is read: the connection closes here.
    return t->overCap ? CURL_WRITEFUNC_ERROR : size * n;
  }

  // A body of announced length gets one buffer of that size, within the
  // cap, instead of one grown by doubling (a copy at each step). Without a
  // cap the length is the peer's word only, and nothing is reserved on it.
  void reserveBody() {
    curl_off_t length = -1;
    const std::size_t cap = options->maxBodyBytes;
    if (cap == 0 || curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length <= 0) {
      return;
    }
    // This is only a hint: a decoded body may be longer than the announced length, and append then
    // grows the buffer as usual.
    response.body.reserve(std::min(static_cast<std::size_t>(length), cap));
  }

  // curl calls this regularly during a transfer, which is how a cancelled or expired context stops
  // one that is waiting for data. A nonzero return ends it with CURLE_ABORTED_BY_CALLBACK.
  static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(self)->ctx->isDone() ? 1 : 0;
  }

  // Called with the resolved address just before a socket is made for it, so the policy judges the
  // actual destination and not the host name. A refusal returns CURL_SOCKET_BAD before any packet
  // is sent there.
  static curl_socket_t onOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* addr) {
    auto* t = static_cast<Transfer*>(self);
    if (purpose == CURLSOCKTYPE_IPCXN && t->options->addressPolicy) {
      char ip[INET6_ADDRSTRLEN] = {};
      uint16_t port = 0;
      if (addr->family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&addr->addr);
        ::inet_ntop(AF_INET, &in->sin_addr, ip, sizeof ip);
        port = ntohs(in->sin_port);
      } else if (addr->family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr->addr);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, ip, sizeof ip);
        port = ntohs(in6->sin6_port);
      } else {
        // Without an IP and port there is nothing to put to the policy, so other families are
        // refused.
        t->policyError = Error("address family not allowed");
        return CURL_SOCKET_BAD;
      }
      if (auto ok = t->options->addressPolicy(ip, port); !ok) {
        // curl may go on to another address of the host. If that one connects, this error stays
        // unused, as perform reports it only when the whole connect fails.
        t->policyError = ok.error();
        return CURL_SOCKET_BAD;
      }
    }
    // Supplying this callback replaces curl's own socket creation, so the socket is made here;
    // close-on-exec keeps it out of programs the process starts.
    return ::socket(addr->family, addr->socktype | SOCK_CLOEXEC, addr->protocol);
  }
};

// "GET" -> "Get", as the error texts name the operation.
std::string operationName(std::string_view method) {
  std::string op(method);
  for (std::size_t i = 0; i < op.size(); ++i) {
    const auto c = static_cast<unsigned char>(op[i]);
    op[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
  }
  return op;
}

// For a GET this yields Get "<url>": with a trailing space, ready for the cause to be appended.
std::string errorPrefix(const Request& req) { return operationName(req.method) + " \"" + req.url + "\": "; }

// Makes one blocking transfer. A null onChunk collects the body in the response, otherwise chunks
// go to the handler. With a hop, error texts carry the first URL of the chain and a redirect can
// end the transfer early.
Result<Response> perform(const Context& ctx, const Options& options, const Request& req, const ChunkHandler* onChunk,
                         Hop* hop = nullptr) {
  globalInit();
  const std::string prefix = hop ? hop->prefix : errorPrefix(req);
  // A context that is already done fails here, before any connection is opened.
  if (auto e = ctx.err()) return fail(Error(prefix + e->message(), *e));

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return fail(prefix + "cannot create a transfer");
  CURL* h = easy.get();

  Transfer t;
  t.easy = h;
  t.ctx = &ctx;
  t.options = &options;
  t.onChunk = onChunk;
  t.hop = hop;
  char errbuf[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Keeps curl from using signals for timeouts, which would be unsafe in a process with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  // Zero or less sets no limit at all, which is why performOutbound never passes down less than 1
  // ms.
  if (options.timeout.count() > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  if (options.decodeContent) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_slist* resolveList = nullptr;
  for (const auto& e : options.resolve) {
    const bool v6 = e.address.find(':') != std::string::npos;
    // The entry has curl's form host:port:address. An IPv6 address contains colons itself, so it
    // goes in brackets.
    const std::string entry = e.host + ":" + std::to_string(e.port) + ":" + (v6 ? "[" + e.address + "]" : e.address);
    resolveList = curl_slist_append(resolveList, entry.c_str());
  }
  // curl keeps only the pointer to the list, so the holder must live until the transfer is over.
  std::unique_ptr<curl_slist, SlistDeleter> resolveHolder(resolveList);
  if (resolveList) curl_easy_setopt(h, CURLOPT_RESOLVE, resolveList);
  // With a policy the handle keeps to its own, initially empty caches, so a new connection has to
  // be opened and onOpenSocket gets to see it. A reused one would skip that callback.
  if (options.addressPolicy) {
    // A cached connection was checked against another client's rules, if any.
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &Transfer::onOpenSocket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &t);
  } else if (!resolveList) {
    // Fixed addresses stay out of the shared DNS cache, where other clients would find them.
    curl_easy_setopt(h, CURLOPT_SHARE, SharedCache::handle());
  }

  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  // curl calls the progress function only with this switched off; without it, cancelling the
  // context would not interrupt the transfer.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);

  // POST, PUT and PATCH set the body options even for an empty body, so that a length of zero is
  // sent and curl does not look for data elsewhere.
  const bool sendsBody = !req.body.empty() || req.method == "POST" || req.method == "PUT" || req.method == "PATCH";
  if (req.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (req.method != "GET" && req.method != "POST") {
    // POST stays curl's own so redirects turn it into GET as browsers do.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }
  if (sendsBody) {
    // The explicit size lets a body hold null bytes. curl does not copy the data, so the request
    // must stay unchanged until perform returns.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
  }

  curl_slist* list = nullptr;
  for (const auto& [name, value] : req.headers) {
    // "Name;" is curl's way to send a header with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    list = curl_slist_append(list, line.c_str());
  }
  // Headers curl would add on its own: a form content type and Expect.
  if (sendsBody && !findHeader(req.headers, "Content-Type")) list = curl_slist_append(list, "Content-Type:");
  // A name with a colon and nothing after it tells curl to leave that header out. Without this
  // curl may announce a large body with Expect and wait for a 100 Continue before sending it.
  if (!findHeader(req.headers, "Expect")) list = curl_slist_append(list, "Expect:");
  std::unique_ptr<curl_slist, SlistDeleter> headerList(list);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);

  const CURLcode rc = curl_easy_perform(h);
  // Comes before the check of rc, which holds the write error that onHeader caused on purpose. The
  // caller tells this result from a final response by the location set in the hop.
  if (hop && hop->location) {
    t.response.body.clear();
    if (t.response.reason.empty()) t.response.reason = std::string(reasonPhrase(t.response.status));
    return std::move(t.response);
  }
  // A cut body counts as success only under Truncate. If the handler failed on the last, shortened
  // chunk, both flags are set and its error wins.
  const bool truncated = rc == CURLE_WRITE_ERROR && t.overCap && !t.handlerError &&
                         options.overLimit == OverLimit::Truncate;
  if (rc == CURLE_OK || truncated) {
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    t.response.status = static_cast<int>(status);
    if (t.response.reason.empty()) t.response.reason = std::string(reasonPhrase(t.response.status));
    t.response.truncated = truncated;
    return std::move(t.response);
  }

  // The handler's own error goes back unchanged, without the prefix. The checks from here on run
  // from the most specific cause to curl's general text.
  if (t.handlerError) return fail(*t.handlerError);
  if (t.overCap && rc == CURLE_WRITE_ERROR) {
    return fail(Error(prefix + "response body larger than " + std::to_string(options.maxBodyBytes) + " bytes",
                      ErrBodyTooLarge()));
  }
  // Both conditions are needed: a context that expires just after an unrelated failure must not
  // hide that failure.
  if (auto e = ctx.err(); e && rc == CURLE_ABORTED_BY_CALLBACK) return fail(Error(prefix + e->message(), *e));
  if (t.policyError && rc == CURLE_COULDNT_CONNECT) return fail(Error(prefix + t.policyError->message(), *t.policyError));

  // The buffer was zeroed before the transfer, so an empty one means curl gave no detail and the
  // generic text for the code is used.
  std::string detail = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
  if (rc == CURLE_OPERATION_TIMEDOUT) detail = "timeout: " + detail;
  long osErrno = 0;
  curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);
  if (osErrno != 0) {
    // curl's text hides the cause ("Couldn't connect to server"); callers
    // look for words such as "connection refused".
    const std::string cause = errnoReason(static_cast<int>(osErrno));
    // The cause is added only when curl's text does not already contain it.
    if (detail.find(cause) == std::string::npos) detail += ": " + cause;
  }
  return fail(prefix + detail);
}

// The request for the next hop: a relative Location resolved against the
// hop's URL, the method and body as a browser would change them.
Result<Request> redirected(const Request& from, int status, std::string_view location) {
  namespace urls = boost::urls;
  // The current URL must be absolute, while the location may be relative: from path /a/b, a
  // location of "c" leads to /a/c. A parse failure on either side is reported as an invalid
  // location.
  const auto base = urls::parse_uri(from.url);
  const auto ref = urls::parse_uri_reference(location);
  if (!base || !ref) return fail("invalid redirect location \"" + std::string(location) + "\"");
  urls::url target;
  if (!urls::resolve(*base, *ref, target)) return fail("invalid redirect location \"" + std::string(location) + "\"");
  // A fragment is meant for the client and is not part of what a server is asked for.
  target.remove_fragment();

  Request next = from;
  next.url = std::string(target.buffer());
  // A PUT answered with 302 becomes a GET without a body; answered with 307 or 308 it stays a PUT
  // and sends its body again. HEAD stays HEAD.
  if ((status == 301 || status == 302 || status == 303) && from.method != "GET" && from.method != "HEAD") {
    next.method = "GET";
  }
  if (status == 301 || status == 302 || status == 303) {
    next.body.clear();
    std::erase_if(next.headers, [](const auto& h) { return equalFoldAscii(h.first, "Content-Type"); });
  }
  // Credentials meant for one origin must not reach another. Each hop is built from the one
  // before, so once dropped they stay dropped, even if a later redirect leads back to the first
  // origin.
  if (originOf(next.url) != originOf(from.url)) {
    std::erase_if(next.headers, [](const auto& h) {
      return equalFoldAscii(h.first, "Authorization") || equalFoldAscii(h.first, "Cookie") ||
             equalFoldAscii(h.first, "Proxy-Authorization");
    });
  }
  return next;
}

// Each hop admitted first, then sent on a connection to the admitted
// address; a redirect ends its hop after the headers.
Result<Response> performOutbound(const Context& ctx, const Options& options, const Request& req,
                                 const ChunkHandler* onChunk) {
  // Needs options.outbound to be set, which dispatch checks. The reference points into the
  // caller's options, so resetting the copy below does not affect it.
  const OutboundPolicy& policy = *options.outbound;
  const std::string prefix = errorPrefix(req);
  const auto started = std::chrono::steady_clock::now();
  Request hop = req;
  for (int redirects = 0;; ++redirects) {
    // Runs for every hop, so a redirect cannot lead to a URL that the policy would have refused as
    // the first one.
    auto admitted = admitURL(policy, hop.url, options.resolve);
    if (!admitted) return fail(Error(prefix + admitted.error().message(), admitted.error()));

    // A fresh copy per hop, so the pin and the address check of one hop do not carry over to the
    // next.
    Options one = options;
    one.outbound.reset();
    // curl must not follow redirects itself, or the next URL would go out without passing
    // admitURL.
    one.followRedirects = false;
    if (admitted->pin) one.resolve.push_back(*admitted->pin);
    if (!admitted->trusted) {
      // Checked again at the socket: what curl connects to is what passed.
      const auto allow = policy.allow ? policy.allow : isPublicAddress;
      // The policy's rule comes first, then the caller's own address policy if there is one; both
      // must pass. The rules are captured by value, so the check does not depend on the locals
      // around it.
      one.addressPolicy = [allow, also = options.addressPolicy](std::string_view ip, uint16_t port) -> Result<void> {
        if (!allow(ip, port)) return fail(Error::typed(BlockedAddress{}, std::string(kBlockedText)));
        return also ? also(ip, port) : Result<void>{};
      };
    }
    if (options.timeout.count() > 0) {
      const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      // The timeout covers the whole chain, including the time spent on admission. With 5000 ms
      // allowed and 3200 spent, this hop gets 1800; once the time is used up it gets 1 ms, because
      // perform takes 0 as no limit.
      one.timeout = std::max(options.timeout - spent, std::chrono::milliseconds(1));
    }

    Hop state{.prefix = prefix, .stopAtRedirect = options.followRedirects};
    auto res = perform(ctx, one, hop, onChunk, &state);
    // An error, a final answer, or a redirect that is not to be followed ends the chain here.
    if (!res || !state.location) return res;
    // With maxRedirects at 3, three redirects are followed and the fourth redirect answer is the
    // error, after four requests. At 0 the first redirect already fails.
    if (redirects >= policy.maxRedirects) {
      return fail(prefix + "stopped after " + std::to_string(policy.maxRedirects) + " redirects");
    }
    auto next = redirected(hop, res->status, *state.location);
    if (!next) return fail(Error(prefix + next.error().message(), next.error()));
    hop = std::move(*next);
  }
}

Result<Response> dispatch(const Context& ctx, const Options& options, const Request& req, const ChunkHandler* onChunk) {
  if (options.outbound) return performOutbound(ctx, options, req, onChunk);
  return perform(ctx, options, req, onChunk);
}

}  // namespace

// Gives the phrase when a status line has none, as in HTTP/2. An unknown code yields an empty
// view; the others point at literals, so the result never dangles.
std::string_view reasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

// One shared instance, attached as the cause when the cap fails a transfer, so callers can tell
// that case from other errors without reading the text.
const Error& ErrBodyTooLarge() {
  static const Error err("response body too large");
  return err;
}

// Ignores ASCII case and returns a copy of the first match. A header present with an empty value
// gives an empty string, not nullopt, so perform still treats it as set by the caller.
std::optional<std::string> findHeader(const Headers& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (equalFoldAscii(k, name)) return v;
  }
  return std::nullopt;
}

Client::Client(Options options) : options_(std::move(options)) {}

Result<Response> Client::send(const Context& ctx, const Request& req) const {
  return dispatch(ctx, options_, req, nullptr);
}

// The handler is borrowed by pointer, which works because the call returns only after the last
// chunk.
Result<Response> Client::stream(const Context& ctx, const Request& req, const ChunkHandler& onChunk) const {
  return dispatch(ctx, options_, req, &onChunk);
}

// Never destroyed, so code that still runs while the process exits can go on using it.
const Client& defaultClient() {
  static const Client* client = new Client;
  return *client;
}

}  // namespace orbilune::platform::httpclient
