/*
 * Checks that a field table cut down by key decides both what a record reads and what it writes.
 * The first test compares the keys that without leaves with the full table. The second gives a
 * shortened table to a type derived from Entity and takes it through readRecord and then
 * writeRecord.
 */
#include "pkg/platform/json/projection.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pkg/platform/json/field.h"
#include "pkg/platform/json/record.h"

namespace orbilune::platform::json {
namespace {

struct Entity {
  std::string id;
  std::string name;
  int64_t count = 0;
  std::string created;
  static constexpr auto fields() {
    return std::tuple{field("id", &Entity::id), field("name", &Entity::name), field("count", &Entity::count),
                      field("created", &Entity::created)};
  }
};

template <class Table>
std::vector<std::string_view> keysOf(const Table& table) {
  return std::apply([](const auto&... f) { return std::vector<std::string_view>{f.jsonName()...}; }, table);
}

TEST(FieldProjection, WithoutKeepsTheOtherEntriesInTheirOrder) {
  using Keys = std::vector<std::string_view>;
  EXPECT_EQ(keysOf(without<Entity>()), (Keys{"id", "name", "count", "created"}));
  EXPECT_EQ(keysOf(without<Entity, "id">()), (Keys{"name", "count", "created"}));
  // The names run against table order here, so the order of the arguments is shown not to matter.
  EXPECT_EQ(keysOf(without<Entity, "created", "id">()), (Keys{"name", "count"}));
  EXPECT_EQ(keysOf(without<Entity, "name", "count">()), (Keys{"id", "created"}));
  EXPECT_TRUE(keysOf(without<Entity, "id", "name", "count", "created">()).empty());
}

// An input that takes the entity's fields but its id and stamp.
struct EntityInput : Entity {
  // Hides the inherited fields(): id and created are still members, but no key binds to them.
  static constexpr auto fields() { return without<Entity, "id", "created">(); }
};

TEST(FieldProjection, AnInputDerivedFromTheEntityBindsIntoItsMembersAndIgnoresTheDroppedKeys) {
  auto in = readRecord<EntityInput>(R"({"id":"x","name":"n","count":3,"created":"now"})", "EntityInput");
  ASSERT_TRUE(in) << in.error().message();
  EXPECT_EQ(in->id, "");
  EXPECT_EQ(in->name, "n");
  EXPECT_EQ(in->count, 3);
  EXPECT_EQ(in->created, "");
  // Text is not turned into a number, so "3" in quotes fails for count.
  EXPECT_FALSE(readRecord<EntityInput>(R"({"count":"3"})", "EntityInput"));
  EXPECT_EQ(writeRecord(*in).value_or(""), R"({"name":"n","count":3})");
}

}  // namespace
}  // namespace orbilune::platform::json
