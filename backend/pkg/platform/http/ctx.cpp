/*
 * Stores one request and its reply, answers lookups on headers and query, and lets a single reply
 * through. send, sendJson and noContent rely on commit, which refuses a second reply and leaves
 * the first as it was. Between requests reset clears the contents but keeps modest buffers for
 * reuse; storageBytes measures what is kept, and releaseStorage frees storage once reset has run.
 */
#include "pkg/platform/http/ctx.h"

#include <algorithm>

#include "pkg/platform/http/percent.h"
#include "pkg/platform/text.h"

namespace orbilune::platform::http {

namespace {

// Calls fn(name, value) with the raw texts of each "name=value" pair.
template <class Fn>
void eachQueryPair(std::string_view q, Fn&& fn) {
  // Empty pairs are skipped, so "a=1&&b" yields a with "1" and b with an empty value. fn returns
  // false to stop the walk early.
  while (!q.empty()) {
    const auto amp = q.find('&');
    std::string_view pair = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    if (!fn(pair.substr(0, eq), eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1))) return;
  }
}

// Large buffers are not worth keeping on an idle connection.
constexpr std::size_t kKeepCapacity = 64 * 1024;

// clear() would keep the capacity; swapping with an empty temporary frees the buffer.
void clearKeepingSmall(std::string& s) {
  if (s.capacity() > kKeepCapacity) {
    std::string().swap(s);
  } else {
    s.clear();
  }
}

}  // namespace

Ctx::Ctx() : context_(Context::Background()) {}

const Ctx::Field* Ctx::Fields::find(std::string_view name) const {
  // Slots from used onward hold leftovers of earlier requests, so the search must stop at used and
  // not at slots.size().
  for (std::size_t i = 0; i < used; ++i) {
    if (platform::equalFoldAscii(slots[i].name, name)) return &slots[i];
  }
  return nullptr;
}

void Ctx::Fields::set(std::string_view name, std::string_view value) {
  for (std::size_t i = 0; i < used; ++i) {
    if (platform::equalFoldAscii(slots[i].name, name)) {
      slots[i].value.assign(value);
      return;
    }
  }
  add(name, value);
}

void Ctx::Fields::add(std::string_view name, std::string_view value) {
  // A slot left from an earlier request is overwritten in place, and the vector grows just when
  // none is left. Growth moves the slots, so a Field pointer or a view of a value must not be held
  // across add.
  if (used == slots.size()) slots.emplace_back();
  slots[used].name.assign(name);
  slots[used].value.assign(value);
  ++used;
}

std::optional<std::string_view> Ctx::header(std::string_view name) const {
  if (const Field* f = reqHeaders_.find(name)) return f->value;
  return std::nullopt;
}

std::optional<std::string> Ctx::query(std::string_view name) const {
  std::optional<std::string> found;
  std::string key;
  eachQueryPair(query_, [&](std::string_view k, std::string_view v) {
    key.clear();
    percentDecode(k, true, key);
    // Names are compared after decoding, so "%61=1" is found as "a". Returning false at the first
    // match makes it win over later repeats.
    if (key != name) return true;
    found.emplace();
    percentDecode(v, true, *found);
    return false;
  });
  return found;
}

std::vector<std::pair<std::string, std::string>> Ctx::queryParams() const {
  std::vector<std::pair<std::string, std::string>> out;
  eachQueryPair(query_, [&](std::string_view k, std::string_view v) {
    auto& [key, value] = out.emplace_back();
    percentDecode(k, true, key);
    percentDecode(v, true, value);
    return true;
  });
  return out;
}

void Ctx::setHeader(std::string_view name, std::string_view value) { resHeaders_.set(name, value); }

std::optional<std::string_view> Ctx::responseHeader(std::string_view name) const {
  // The view points into the stored field, so a later setHeader can invalidate it.
  if (const Field* f = resHeaders_.find(name)) return f->value;
  return std::nullopt;
}

Result<void> Ctx::commit(int status) {
  if (committed_) return fail("response already committed");
  committed_ = true;
  status_ = status;
  return {};
}

Result<void> Ctx::send(int status, std::string body) {
  // The body is replaced after commit succeeds, so a refused second reply leaves the first body
  // intact.
  if (auto r = commit(status); !r) return r;
  resBody_ = std::move(body);
  return {};
}

Result<void> Ctx::sendJson(int status, std::string json) {
  // Tested here as well as in commit, so that a refused reply does not add a Content-Type to the
  // one already sent.
  if (committed_) return fail("response already committed");
  if (!resHeaders_.find("Content-Type")) resHeaders_.add("Content-Type", "application/json; charset=UTF-8");
  return send(status, std::move(json));
}

Result<void> Ctx::noContent(int status) {
  if (auto r = commit(status); !r) return r;
  resBody_.clear();
  return {};
}

namespace {

std::size_t heapBytes(const std::string& s) {
  // Short strings live inside the object.
  return s.capacity() > std::string().capacity() ? s.capacity() + 1 : 0;
}

std::size_t heapBytes(const std::vector<std::string>& v) {
  std::size_t n = v.capacity() * sizeof(std::string);
  for (const auto& s : v) n += heapBytes(s);
  return n;
}

}  // namespace

std::size_t Ctx::storageBytes() const {
  std::size_t n = heapBytes(method_) + heapBytes(target_) + heapBytes(body_) + heapBytes(remoteAddr_) +
                  heapBytes(params_) + heapBytes(resBody_);
  for (const Fields* fields : {&reqHeaders_, &resHeaders_}) {
    n += fields->slots.capacity() * sizeof(Field);
    // Goes over every slot, not just those in use, since idle slots hold on to their strings'
    // memory too.
    for (const Field& f : fields->slots) n += heapBytes(f.name) + heapBytes(f.value);
  }
  return n;
}

void Ctx::releaseStorage() {
  std::string().swap(method_);
  std::string().swap(target_);
  std::string().swap(body_);
  std::string().swap(resBody_);
  std::vector<std::string>().swap(params_);
  // This empties slots but leaves used alone. Unless reset() has set used to 0, find would index
  // past the end of the empty vector.
  std::vector<Field>().swap(reqHeaders_.slots);
  std::vector<Field>().swap(resHeaders_.slots);
}

// Setting used to 0 drops the headers while their slots keep their capacity. The peer's address,
// the loopback flag and the context are left as they are.
void Ctx::reset() {
  method_.clear();
  target_.clear();
  path_ = {};
  query_ = {};
  reqHeaders_.used = 0;
  clearKeepingSmall(body_);
  // Drops this request's hold on the spool; its file closes once no other owner shares it.
  spool_.reset();
  route_ = nullptr;
  verdict_.reset();
  refused_ = false;
  status_ = 200;
  resHeaders_.used = 0;
  clearKeepingSmall(resBody_);
  committed_ = false;
}

}  // namespace orbilune::platform::http
