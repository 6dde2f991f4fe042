/*
 * Drives the skill execution endpoint over HTTP, from decoding the request body to running a
 * skill's action and writing the reply. The fixture serves one handler under three methods, and
 * table-driven tests post raw bodies and compare status and text exactly, including the newline
 * that ends each reply. The last test builds a server of its own, because it needs a skill system
 * whose environment names a workspace root inside a temporary directory.
 */
#include "internal/handler/skill_executor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "internal/service/skill/skill_system.h"
#include "internal/service/skill/tests/skill_system_on_process.h"
#include "pkg/platform/env.h"
#include "pkg/platform/http/tests/http_test_client.h"
#include "tests/harness/temp_dir.h"

namespace orbilune::handler {
namespace {

namespace http = platform::http;

class SkillExecutorHttp : public ::testing::Test {
 protected:
  // Member initializers run before this body, so server_ already exists when the routes are added;
  // the first request comes only after the constructor is done.
  SkillExecutorHttp() {
    const auto handler = SkillExecutorHTTPHandler(service::skill::NewSkillSystem(service::skill::onThisProcess()));
    // GET and PUT are routed to the handler too, so that the 405 and its text come from the
    // handler and not from the router.
    for (const char* method : {"GET", "POST", "PUT"}) router_.add(method, "/execute", handler);
  }
  http::testing::Reply post(const std::string& body) {
    return http::testing::request("POST", server_.url("/execute"), {"Content-Type: application/json"}, body);
  }

  // Must stay above server_, which is built from it and has to be destroyed before it.
  http::Router router_;
  http::testing::TestServer server_{router_};
};

TEST_F(SkillExecutorHttp, OnlyPostIsServed) {
  for (const char* method : {"GET", "PUT"}) {
    const auto reply = http::testing::request(method, server_.url("/execute"));
    EXPECT_EQ(reply.status, 405) << method;
    EXPECT_EQ(reply.body, "POST only\n") << method;
  }
}

TEST_F(SkillExecutorHttp, ABodyThatDoesNotDecodeIsAnswered400WithTheDecodersText) {
  struct Case {
    const char* body;
    const char* text;
  };
  // The expected texts follow the wording of Go's JSON decoder. An empty or blank body gives
  // "EOF", while one that stops inside a value gives "unexpected EOF". A wrong type names the
  // field when it sits inside the object and the whole request type when it is the outermost
  // value. The byte 0xff is reported as the character with that number, U+00FF, which is c3 bf in
  // UTF-8.
  const Case cases[] = {
      {"", "EOF\n"},
      {"xyz", "invalid character 'x' looking for beginning of value\n"},
      {"{\"skill_id\" \"x\"}", "invalid character '\"' after object key\n"},
      {"{\"skill_id\":", "unexpected EOF\n"},
      {"{\"skill_id\": 5}", "json: cannot unmarshal number into Go struct field skill_id of type string\n"},
      {"[1]", "json: cannot unmarshal array into Go value of type service.SkillExecRequest\n"},
      {" \r\n\t", "EOF\n"},
      {"[1", "unexpected EOF\n"},
      {"{\"skill_id\":\"x\"", "unexpected EOF\n"},
      {"5", "json: cannot unmarshal number into Go value of type service.SkillExecRequest\n"},
      {"\"x\"", "json: cannot unmarshal string into Go value of type service.SkillExecRequest\n"},
      {"{\"action\":true}", "json: cannot unmarshal bool into Go struct field action of type string\n"},
      {"{\"params\":5}", "json: cannot unmarshal number into Go struct field params of type map[string]interface {}\n"},
      {"{\"params\":[]}", "json: cannot unmarshal array into Go struct field params of type map[string]interface {}\n"},
      // Invalid UTF-8 inside the value is a syntax error, not a replacement.
      {"{\"skill_id\":\"a\xff\"}", "invalid character '\xc3\xbf' looking for beginning of value\n"},
      {"\xff", "invalid character '\xc3\xbf' looking for beginning of value\n"},
  };
  for (const auto& c : cases) {
    const auto reply = post(c.body);
    EXPECT_EQ(reply.status, 400) << c.body;
    EXPECT_EQ(reply.body, c.text) << c.body;
  }
}

TEST_F(SkillExecutorHttp, RunsTheActionAndAnswersDataOrError) {
  struct Case {
    const char* body;
    long status;
    const char* reply;
  };
  const Case cases[] = {
      {R"({"skill_id":"file_writer","action":"list","params":{"path":"x"}})", 200,
       "{\"data\":[\"write\",\"append\",\"mkdir\"]}\n"},
      {R"({"SKILL_ID":"file_writer","Action":"list"} and then some)", 200, "{\"data\":[\"write\",\"append\",\"mkdir\"]}\n"},
      {R"({"skill_id":"x","action":"read"})", 500, "{\"error\":\"skill \\\"x\\\" not found\"}\n"},
      {R"({"skill_id":"db_query","action":"execute"})", 500,
       "{\"error\":\"db_query: db_query tool not initialized, call SetDbQueryTool first\"}\n"},
      {"null", 500, "{\"error\":\"skill \\\"\\\" not found\"}\n"},
      {"{\"skill_id\":\"<x>&\"}{", 500, "{\"error\":\"skill \\\"\\u003cx\\u003e\\u0026\\\" not found\"}\n"},
      {"{\"skill_id\":\"x\"}\xff", 500, "{\"error\":\"skill \\\"x\\\" not found\"}\n"},
  };
  for (const auto& c : cases) {
    const auto reply = post(c.body);
    EXPECT_EQ(reply.status, c.status) << c.body;
    EXPECT_EQ(reply.body, c.reply) << c.body;
  }
}

// The client's params never choose the root: a REST execution works in the
// default workspace.
TEST_F(SkillExecutorHttp, TheToolsWorkInTheDefaultWorkspaceWhateverTheParamsSay) {
  // Declared first so that the directory outlives the server that works in it.
  const orbilune::testing::TempDir top;
  // The default workspace comes from the skill system's Env.
  const auto env = std::make_shared<platform::FakeEnv>();
  // The root is a subdirectory, which leaves room beside it in the same temporary directory for a
  // file that lies outside the workspace.
  env->setVariables({{"WORKSPACE_ROOT", (top.path() / "ws").string()}});
  http::Router router;
  // Uses its own router and server, since the fixture's handler was built without this
  // environment.
  router.add("POST", "/execute",
             SkillExecutorHTTPHandler(service::skill::NewSkillSystem(service::skill::onThisProcess({.env = env}))));
  http::testing::TestServer server{router};
  const auto post = [&](const std::string& body) {
    return http::testing::request("POST", server.url("/execute"), {"Content-Type: application/json"}, body);
  };
  // The target of both cases: the first tries to read this file, the second to overwrite it.
  const auto planted = top.write("outside/planted.txt", "PLANTED");
  const std::string outside = (top.path() / "outside").string();
  struct Case {
    std::string body;
    long status;
    std::string reply;
  };
  // In the first case a root of "/" would make the planted file a permitted path if the params
  // were heeded, so the refusal shows that they aren't. In the second the write succeeds, but the
  // reply's path lies under ws and not under the directory asked for; the size 11 is the length of
  // OVERWRITTEN.
  const Case cases[] = {
      {R"({"skill_id":"file_reader","action":"read","params":{"workspace_root":"/","path":")" + planted.string() +
           R"("}})",
       500, "{\"error\":\"file_reader: access denied: path outside workspace\"}\n"},
      {R"({"skill_id":"file_writer","action":"write","params":{"workspace_root":")" + outside +
           R"(","filename":"planted.txt","content":"OVERWRITTEN"}})",
       200,
       R"({"data":{"filename":"planted.txt","path":")" + (top.path() / "ws" / "planted.txt").string() +
           R"(","size":11,"success":true,"written":true}})" + "\n"},
  };
  for (const auto& c : cases) {
    const auto reply = post(c.body);
    EXPECT_EQ(reply.status, c.status) << c.body;
    EXPECT_EQ(reply.body, c.reply) << c.body;
  }
  // The reply alone only says where the write went; reading the file back shows that the one
  // outside still has its first content.
  std::ifstream in(planted);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "PLANTED");
}

}  // namespace
}  // namespace orbilune::handler
