// The model-call places: a workspace and an account each hold at most their
// share, a refusal takes nothing from either, and a place given back frees
// both counts.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "internal/service/workspace/model/model_call_slots.h"

namespace orbilune::service::workspace::model {
namespace {

TEST(ModelCallSlots, AWorkspaceAndAnAccountAcrossItsWorkspacesStopAtTheirShares) {
  ModelCallSlots slots(/*perWorkspace=*/2, /*perAccount=*/3);
  std::vector<std::optional<ModelCallSlots::Slot>> held;
  const auto take = [&](const char* workspace, const char* account) {
    auto slot = slots.take(workspace, account);
    if (!slot) return false;
    held.push_back(std::move(slot));
    return true;
  };
  struct Step {
    const char* workspace;
    const char* account;
    bool taken;
  };
  const Step steps[] = {
      {"w1", "ann", true},  {"w1", "ann", true},
      {"w1", "ann", false},  // w1's share
      {"w1", "bob", false},  // w1's share, whoever asks
      {"w2", "ann", true},
      {"w2", "ann", false},  // ann's share across w1 and w2
      {"w3", "ann", false},  // ... and in any other workspace
      {"w2", "bob", true},   // another account still finds a place
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.workspace) + " " + s.account);
    EXPECT_EQ(take(s.workspace, s.account), s.taken);
  }
  // Refusals took nothing.
  EXPECT_EQ(slots.heldByAccount("ann"), 3u);
  EXPECT_EQ(slots.heldByAccount("bob"), 1u);
  EXPECT_EQ(slots.heldByWorkspace("w1"), 2u);
  EXPECT_EQ(slots.heldByWorkspace("w2"), 2u);
  EXPECT_EQ(slots.heldByWorkspace("w3"), 0u);

  // One of ann's places in w1 given back: w1 and ann each have one again.
  held.front().reset();
  EXPECT_EQ(slots.heldByAccount("ann"), 2u);
  EXPECT_EQ(slots.heldByWorkspace("w1"), 1u);
  EXPECT_TRUE(take("w3", "ann"));
  EXPECT_FALSE(take("w1", "ann"));
  EXPECT_TRUE(take("w1", "bob"));

  held.clear();
  for (const char* id : {"ann", "bob"}) EXPECT_EQ(slots.heldByAccount(id), 0u) << id;
  for (const char* id : {"w1", "w2", "w3"}) EXPECT_EQ(slots.heldByWorkspace(id), 0u) << id;
}

}  // namespace
}  // namespace orbilune::service::workspace::model
