/*
 * Tests how a request body is bound to a struct under three binding modes. Each mode has its own
 * path on a small server whose handler echoes the bound fields as one line of text, or answers 400
 * with the reason. The tests run tables of content type and body against those paths, so a change
 * in what is accepted or in an error text shows up as a failed row.
 */
#include "internal/handler/bind_body.h"
#include "internal/handler/data_reply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "pkg/platform/http/router.h"
#include "pkg/platform/http/tests/http_test_client.h"
#include "pkg/platform/json/field.h"

namespace orbilune::handler {
namespace {

namespace http = platform::http;

struct Probe {
  std::string Name;
  int Load = 0;
  // Optional, so that a key left out can be told from an empty list.
  std::optional<std::vector<std::string>> Tags;

  static constexpr auto fields() {
    namespace json = platform::json;
    return std::tuple{json::field("name", &Probe::Name), json::field("load", &Probe::Load),
                      json::field("tags", &Probe::Tags)};
  }
};

// Echoes what bound as "name|load|tags", or answers 400 with the binding error.
class BindBody : public ::testing::Test {
 protected:
  BindBody() {
    for (const auto& [path, mode] : {std::pair{"/bind", kJsonBody}, std::pair{"/bind/any", kAnyBody},
                                     std::pair{"/bind/first", kFirstValue}}) {
      // The mode is captured by value, because the handler runs long after the loop variable is
      // gone.
      router_.add("POST", path, [mode](http::Ctx& c) -> platform::Result<void> {
        auto p = bindJSON<Probe>(c, "handler.Probe", mode);
        if (!p) return answerError(c, 400, p.error().message());
        // Tells the two empty cases apart: no tags key prints "absent", while an empty array
        // prints "0".
        std::string tags = p->Tags ? std::to_string(p->Tags->size()) : "absent";
        return c.send(200, p->Name + "|" + std::to_string(p->Load) + "|" + tags);
      });
    }
    // Built after the loop, when all three routes are in the router.
    server_ = std::make_unique<http::testing::TestServer>(router_);
  }
  http::testing::Reply post(const std::optional<std::string>& contentType, const std::string& body,
                            const std::string& path = "/bind") {
    std::vector<std::string> headers;
    // curl adds a form content type of its own unless it is blanked.
    headers.push_back(contentType ? "Content-Type: " + *contentType : "Content-Type:");
    return http::testing::request("POST", server_->url(path), headers, body);
  }

  // Declared before the server, so the server is destroyed first and does not outlive the router
  // it serves.
  http::Router router_;
  std::unique_ptr<http::testing::TestServer> server_;
};

// What binds (200, the bound fields) and what fails (400, the reason):
// empty bodies bind to empty fields and unknown keys are ignored, while
// malformed JSON, wrong types and other content types fail.
TEST_F(BindBody, EmptyBodiesBindToEmptyFieldsAndUnknownKeysAreIgnored) {
  struct Case {
    std::optional<std::string> contentType;
    std::string body;
    int status;
    std::string answer;
  };
  // For example, the body with "NAME", "extra" and an empty tags array gives "b|0|0": the key
  // matches despite its case, the unknown key is skipped, and tags is present with no elements. A
  // missing content type and one ending in +json are both accepted, and null binds like an empty
  // body.
  const Case cases[] = {
      {"application/json", "", 200, "|0|absent"},
      {"application/json", " \r\n", 200, "|0|absent"},
      {std::nullopt, R"({"name":"a"})", 200, "a|0|absent"},
      {"application/json; charset=utf-8", R"({"NAME":"b","extra":{"x":[1]},"tags":[]})", 200, "b|0|0"},
      {"application/problem+json", R"({"load":3,"tags":["x","y"]})", 200, "|3|2"},
      {"application/json", "null", 200, "|0|absent"},
      {"application/json", "{", 400, R"({"error":"unexpected end of JSON input"})"},
      {"application/json", R"({"load":"3"})", 400,
       R"({"error":"json: cannot unmarshal string into Go struct field load of type int"})"},
      {"application/json", "[]", 400,
       R"({"error":"json: cannot unmarshal array into Go value of type handler.Probe"})"},
      {"application/x-www-form-urlencoded", "name=a", 400,
       R"({"error":"cannot bind a body of content type application/x-www-form-urlencoded as JSON"})"},
      {"text/plain", R"({"name":"a"})", 400, R"({"error":"cannot bind a body of content type text/plain as JSON"})"},
  };
  for (const Case& c : cases) {
    // Names the failing row in the output, since every case runs through the same two checks.
    SCOPED_TRACE(c.contentType.value_or("(no content type)") + " " + c.body);
    const auto reply = post(c.contentType, c.body);
    EXPECT_EQ(reply.status, c.status) << reply.body;
    EXPECT_EQ(reply.body, c.answer);
  }
}

// The modes the landed routes need: any content type with an empty body
// refused, and the first JSON value only.
TEST_F(BindBody, TheModesTakeAnyContentTypeAndRefuseAnEmptyBody) {
  struct Case {
    std::string path;
    std::optional<std::string> contentType;
    std::string body;
    long status;
    std::string answer;  // empty: any refusal
  };
  // After the first value, /bind/any refuses a second one, while /bind/first stops reading:
  // {"load":2}{"load":3} gives 2, and trailing text does no harm. A body of white space alone has
  // no first value and fails with EOF. In the last row the invalid byte FF becomes EF BF BD, the
  // UTF-8 form of the replacement character U+FFFD.
  const Case cases[] = {
      {"/bind/any", "text/plain", R"({"name":"a"})", 200, "a|0|absent"},
      {"/bind/any", "application/json", "null", 200, "|0|absent"},
      {"/bind/any", "application/json", "", 400, ""},
      {"/bind/any", "text/plain", R"({"name":"a"} {})", 400, ""},
      {"/bind/first", "text/plain", R"({"name":"a"} trailing)", 200, "a|0|absent"},
      {"/bind/first", std::nullopt, R"( {"load":2}{"load":3})", 200, "|2|absent"},
      {"/bind/first", "application/json", " \n", 400, R"({"error":"EOF"})"},
      {"/bind/first", "application/json", "[1] x", 400, ""},
      {"/bind/first", "application/json", "{\"name\":\"\xff\"}", 200, "\xEF\xBF\xBD|0|absent"},
  };
  for (const Case& c : cases) {
    const auto reply = post(c.contentType, c.body, c.path);
    EXPECT_EQ(reply.status, c.status) << c.path << " " << c.body << " " << reply.body;
    // Rows without an expected answer check only the status, so a row cannot use the empty string
    // to demand an empty body.
    if (!c.answer.empty()) {
      EXPECT_EQ(reply.body, c.answer) << c.path << " " << c.body;
    }
  }
}

}  // namespace
}  // namespace orbilune::handler
