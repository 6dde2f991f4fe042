#pragma once
// Private to pkg/platform/http; brings in Beast. Parses one request straight
// into a connection's Ctx, so no message object or field list is built per
// request.

#include <cstdint>
#include <filesystem>

#include <boost/beast/http/basic_parser.hpp>
#include <boost/system/error_code.hpp>

#include "pkg/platform/http/body_budget.h"
#include "pkg/platform/http/ctx.h"

namespace orbilune::platform::http {

// The error a parser callback reports when an allocation fails, so the read
// ends with it instead of unwinding through Beast's operation.
boost::system::error_code outOfMemory();
// The error a body reports when the server's body budget is spent.
boost::system::error_code bodyBudgetSpent();
// The error a spooled body reports when its file cannot take the bytes.
boost::system::error_code spoolFailed();

// Gives the request a spool in dir for its body (Route::spoolBody).
Result<void> startSpool(Ctx& c, const std::filesystem::path& dir);

class RequestParser final : public boost::beast::http::basic_parser<true> {
 public:
  // More than maxFields header fields end the header with header_limit.
  RequestParser(Ctx& c, BodyBudget& budget, std::size_t maxFields)
      : ctx_(c), share_(budget), maxFields_(maxFields) {}
  int version() const { return version_; }
  bool expectsContinue() const { return expectContinue_; }
  // Body bytes parsed from now on are dropped.
  void skipBody() { skip_ = true; }
  // This request's share of the body budget.
  BodyShare& bodyShare() { return share_; }

  // What the header said about its own framing, for the server's checks.
  std::size_t hostFields() const { return hosts_; }
  std::size_t originFields() const { return origins_; }
  // A Transfer-Encoding other than one field of exactly "chunked": a body the
  // parser would misread, so the request is refused.
  bool unsupportedTransferEncoding() const { return badCoding_; }

 private:
  using error_code = boost::system::error_code;
  using string_view = boost::beast::string_view;

  void on_request_impl(boost::beast::http::verb, string_view method, string_view target, int version,
                       error_code& ec) override;
  void on_response_impl(int, string_view, int, error_code&) override {}
  void on_field_impl(boost::beast::http::field f, string_view name, string_view value, error_code& ec) override;
  void on_header_impl(error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code& ec) override;
  std::size_t on_body_impl(string_view s, error_code& ec) override;
  void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, string_view s, error_code& ec) override;
  void on_finish_impl(error_code&) override {}
  std::size_t store(string_view s, error_code& ec);

  Ctx& ctx_;
  BodyShare share_;
  const std::size_t maxFields_;
  std::size_t fields_ = 0;
  std::size_t hosts_ = 0;
  std::size_t origins_ = 0;
  std::size_t codings_ = 0;
  int version_ = 11;
  bool expectContinue_ = false;
  bool skip_ = false;
  bool badCoding_ = false;
};

}  // namespace orbilune::platform::http
