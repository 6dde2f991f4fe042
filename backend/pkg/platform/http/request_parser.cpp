#include "pkg/platform/http/request_parser.h"

#include <algorithm>
#include <new>

#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>

#include "pkg/platform/http/body_spool.h"
#include "pkg/platform/http/wire.h"
#include "pkg/platform/text.h"

namespace orbilune::platform::http {

namespace {

// A declared length is only a claim; memory follows the bytes that arrive.
constexpr std::uint64_t kBodyReserve = 1024 * 1024;

template <class F>
void guardAlloc(boost::system::error_code& ec, F&& f) {
  try {
    f();
  } catch (const std::bad_alloc&) {
    ec = outOfMemory();
  }
}

}  // namespace

boost::system::error_code outOfMemory() { return make_error_code(boost::system::errc::not_enough_memory); }
boost::system::error_code bodyBudgetSpent() { return make_error_code(boost::system::errc::no_buffer_space); }
boost::system::error_code spoolFailed() { return make_error_code(boost::system::errc::io_error); }

Result<void> startSpool(Ctx& c, const std::filesystem::path& dir) {
  auto spool = BodySpool::open(dir);
  if (!spool) return fail(spool.error());
  Wire::spool(c) = std::move(*spool);
  std::string().swap(Wire::body(c));  // what the header's declared length reserved
  return {};
}

void RequestParser::on_request_impl(boost::beast::http::verb, string_view method, string_view target, int version,
                                    error_code& ec) {
  guardAlloc(ec, [&] { Wire::setRequestLine(ctx_, method, target); });
  version_ = version;
}

void RequestParser::on_field_impl(boost::beast::http::field f, string_view name, string_view value,
                                  error_code& ec) {
  namespace bhttp = boost::beast::http;
  if (++fields_ > maxFields_) {
    ec = bhttp::error::header_limit;
    return;
  }
  guardAlloc(ec, [&] { Wire::addHeader(ctx_, name, value); });
  switch (f) {
    case bhttp::field::expect:
      if (platform::equalFoldAscii(value, "100-continue")) expectContinue_ = true;
      break;
    case bhttp::field::host:
      ++hosts_;
      break;
    case bhttp::field::origin:
      ++origins_;
      break;
    case bhttp::field::transfer_encoding:
      // The parser reads a body as chunked only when chunked is the last
      // coding, and as no body otherwise: the rest would pass as a second
      // request. Only chunked alone is read.
      if (++codings_ > 1 || !platform::equalFoldAscii(value, "chunked")) badCoding_ = true;
      break;
    default:
      break;
  }
}

void RequestParser::on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code& ec) {
  // Reserving the whole declared length would let a header alone claim
  // hundreds of MiB per connection.
  if (length && !skip_) {
    guardAlloc(ec, [&] { Wire::body(ctx_).reserve(static_cast<std::size_t>(std::min(*length, kBodyReserve))); });
  }
}

std::size_t RequestParser::on_body_impl(string_view s, error_code& ec) { return store(s, ec); }

std::size_t RequestParser::on_chunk_body_impl(std::uint64_t, string_view s, error_code& ec) { return store(s, ec); }

// The budget is taken as the bytes come, whatever the header declared.
std::size_t RequestParser::store(string_view s, error_code& ec) {
  if (skip_) return s.size();
  // A spooled body lies on disk: the memory budget is not its concern.
  if (const auto& spool = Wire::spool(ctx_)) {
    if (!spool->append({s.data(), s.size()})) {
      ec = spoolFailed();
      return 0;
    }
    return s.size();
  }
  std::string& body = Wire::body(ctx_);
  if (!share_.cover(static_cast<int64_t>(body.size() + s.size()))) {
    ec = bodyBudgetSpent();
    return 0;
  }
  guardAlloc(ec, [&] { body.append(s.data(), s.size()); });
  return s.size();
}

}  // namespace orbilune::platform::http
