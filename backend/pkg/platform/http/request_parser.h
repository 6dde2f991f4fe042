#pragma once
// Private to pkg/platform/http; brings in Beast. Parses one request straight
// into a connection's Ctx, so no message object or field list is built per
// request.

#include <cstdint>

#include <boost/beast/http/basic_parser.hpp>
#include <boost/system/error_code.hpp>

#include "pkg/platform/http/ctx.h"

namespace orbilune::platform::http {

// The error a parser callback reports when an allocation fails, so the read
// ends with it instead of unwinding through Beast's operation.
boost::system::error_code outOfMemory();

class RequestParser final : public boost::beast::http::basic_parser<true> {
 public:
  explicit RequestParser(Ctx& c) : ctx_(c) {}
  int version() const { return version_; }
  bool expectsContinue() const { return expectContinue_; }
  // Body bytes parsed from now on are dropped.
  void skipBody() { skip_ = true; }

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

  Ctx& ctx_;
  int version_ = 11;
  bool expectContinue_ = false;
  bool skip_ = false;
};

}  // namespace orbilune::platform::http
