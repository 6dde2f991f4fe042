/*
 * Exercises a store that keeps one DevTeamsConfig and lends it to callbacks for reading or
 * writing. The first test goes through a write, a read and a snapshot in turn; the second sets
 * writer threads against reader threads on one team.
 */
#include "internal/config/dev_team_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace orbilune::config {
namespace {

using Strings = std::vector<std::string>;

TEST(DevTeamStore, CallbacksSeeAndChangeTheOneList) {
  DevTeamStore store(DevTeamsConfig{{{.ID = "alpha"}, {.ID = "beta"}}});
  EXPECT_EQ(store.size(), 2u);
  EXPECT_TRUE(store.withWrite([](DevTeamsConfig& t) { return t.UpdateTeamSandboxDir("beta", "/srv/beta"); }));
  const auto dir = store.withRead([](const DevTeamsConfig& t) {
    const DevTeam* team = t.GetTeam("beta");
    return team ? team->SandboxDir : std::string();
  });
  EXPECT_EQ(dir, "/srv/beta");

  // A snapshot is detached: emptying it leaves both teams in the store.
  DevTeamsConfig copy = store.snapshot();
  copy.Teams.clear();
  EXPECT_EQ(store.size(), 2u);
}

// Writers swap the members between two shapes while readers copy the team;
// without the lock readers would see torn lists (or crash on a reallocation).
TEST(DevTeamStore, ReadersNeverSeeAHalfDoneChange) {
  DevTeamStore store(DevTeamsConfig{{{.ID = "t"}}});
  const Strings small = {"a", "b"};
  const Strings large = {"c", "d", "e", "f", "g"};
  std::atomic<bool> torn = false;

  std::vector<std::thread> threads;
  for (int w = 0; w < 2; ++w) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        const Strings& ids = i % 2 ? small : large;
        // Empty name and description keep the old ones. Members and pool get the same ids, so a
        // reader can check one list against the other.
        store.withWrite([&](DevTeamsConfig& t) { return t.UpdateTeam("t", "", "", ids, ids); });
      }
    });
  }
  for (int r = 0; r < 3; ++r) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        // The lambda returns DevTeam by value, so the copy is made inside the callback and no
        // pointer escapes it.
        const DevTeam team = store.withRead([](const DevTeamsConfig& t) { return *t.GetTeam("t"); });
        Strings ids;
        for (const auto& m : team.Members) ids.push_back(m.ID);
        // Both lists start empty, which is also whole until the first write lands.
        const bool whole = ids.empty() ? team.SkillPool.empty() : (ids == small || ids == large);
        if (!whole || (!ids.empty() && ids != team.SkillPool)) torn = true;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(torn);
}

}  // namespace
}  // namespace orbilune::config
