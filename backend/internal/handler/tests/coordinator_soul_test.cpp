/*
 * Drives the coordinator persona routes through the router and compares whole response bodies as
 * text, so key order and null against empty lists count too. The fixture puts a CoordinatorPersona
 * over repos.keyValues, so a test can write a value through the routes or straight into the store
 * and look at it from either side. A custom persona lives under the key coordinator_soul; with no
 * usable value there, the built-in one is answered and isCustom is false.
 */
#include "internal/handler/coordinator_soul.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/handler/services.h"
#include "internal/service/settings/coordinator_persona.h"
#include "internal/handler/tests/handler_test_db.h"

namespace orbilune::handler {
namespace {

const std::string kBuiltIn =
    R"({"name":"默认协调者","traits":["专业","冷静","高效"],"style":"以用户需求为中心，专注于任务拆解和团队协调",)"
    R"("speech":"简洁专业，注重效率和结果","background":"一个经验丰富的任务协调者，擅长分析需求并分配给专业团队成员",)"
    R"("values":["效率","质量","协作"],"strengths":["任务拆解","团队协调","需求分析"],"weaknesses":["不擅长执行代码","依赖团队成员"]})";

class CoordinatorSoulRoutesTest : public testing::HandlerDbTest {
 protected:
  void SetUp() override {
    HandlerDbTest::SetUp();
    Services services(cfg);
    services.coordinatorPersona = std::make_shared<service::settings::CoordinatorPersona>(repos.keyValues);
    registerCoordinatorSoulRoutes(router, services);
  }
  // Reads the key without going through the routes, so that a reset which removes it can be told
  // from one that writes the built-in text.
  std::string stored() {
    auto v = repos.keyValues->Get(ctx, "coordinator_soul");
    return v ? *v : "<none>";
  }
};

TEST_F(CoordinatorSoulRoutesTest, AFreshDatabaseGivesTheBuiltInPersona) {
  const auto reply = call("GET", "/coordinator/soul");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"data":)" + kBuiltIn + R"(,"isCustom":false})");
}

TEST_F(CoordinatorSoulRoutesTest, APutWithAnEmptyNameStoresTheDefaultCustomNameAndNullLists) {
  const std::string expected =
      R"({"name":"我的协调者","traits":null,"style":"","speech":"","background":"","values":null,"strengths":[],"weaknesses":null})";
  // A list that is sent empty stays [], one left out becomes null, and the unknown key is dropped.
  const auto put = call("PUT", "/coordinator/soul", R"({"name":"","strengths":[],"unknown":1})");
  EXPECT_EQ(put.status, 200);
  EXPECT_EQ(put.body, R"({"data":)" + expected + R"(,"success":true})");
  EXPECT_EQ(stored(), expected);
  EXPECT_EQ(call("GET", "/coordinator/soul").body, R"({"data":)" + expected + R"(,"isCustom":true})");
}

TEST_F(CoordinatorSoulRoutesTest, ResetGoesBackToTheBuiltInPersona) {
  // With nothing stored too.
  EXPECT_EQ(call("POST", "/coordinator/soul/reset").body, R"({"data":)" + kBuiltIn + R"(,"success":true})");
  ASSERT_EQ(call("PUT", "/coordinator/soul", R"({"name":"Ada","traits":["calm"]})").status, 200);
  const auto reset = call("POST", "/coordinator/soul/reset");
  EXPECT_EQ(reset.status, 200);
  EXPECT_EQ(reset.body, R"({"data":)" + kBuiltIn + R"(,"success":true})");
  EXPECT_EQ(stored(), "<none>");
  EXPECT_EQ(call("GET", "/coordinator/soul").body, R"({"data":)" + kBuiltIn + R"(,"isCustom":false})");
}

TEST_F(CoordinatorSoulRoutesTest, ABodyThatCannotBeBoundIs400AndLeavesThePersona) {
  ASSERT_EQ(call("PUT", "/coordinator/soul", R"({"name":"Ada"})").status, 200);
  const std::string before = stored();
  // Nothing to parse, bad syntax, then a wrong type at the top, in a field and inside a list.
  for (const char* body : {"", "not json", "[1]", R"({"name":5})", R"({"traits":"calm"})", R"({"values":[1]})"}) {
    const auto reply = call("PUT", "/coordinator/soul", body);
    EXPECT_EQ(reply.status, 400) << body;
    EXPECT_EQ(reply.body, R"({"error":"invalid request"})") << body;
  }
  EXPECT_EQ(stored(), before);
}

TEST_F(CoordinatorSoulRoutesTest, AStoredValueThatIsNoPersonaGivesTheBuiltInOne) {
  // The last value opens with a good object; the text after it is enough to turn the whole value
  // down.
  for (const char* value : {"not json", R"({"name":["x"]})", R"(["a"])", R"({"name":"x"} trailing)"}) {
    ASSERT_TRUE(repos.keyValues->Set(ctx, "coordinator_soul", value));
    EXPECT_EQ(call("GET", "/coordinator/soul").body, R"({"data":)" + kBuiltIn + R"(,"isCustom":false})") << value;
  }
}

}  // namespace
}  // namespace orbilune::handler
