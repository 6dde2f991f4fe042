// The sign-in counters on a fake clock: where each limit starts, when the
// window frees a peer again, who is never locked out, how a peer's network
// is counted, and the table's bound, which never drops a lock.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "internal/service/workspace/access/sign_in_limits.h"
#include "pkg/platform/steady_clock.h"

namespace orbilune::service::workspace::access::testing {
namespace {

using namespace std::chrono_literals;
using std::chrono::seconds;

class Limits : public ::testing::Test {
 protected:
  std::shared_ptr<platform::FakeSteadyClock> clock = std::make_shared<platform::FakeSteadyClock>();
  SignInLimits limits{clock};
};

TEST_F(Limits, TenRefusalsForOneEmailLockThatPeerUntilTheOldestLeavesTheWindow) {
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(limits.lockedFor("203.0.113.9", "ann@x.io"), std::nullopt) << i;
    limits.noteRefusal("203.0.113.9", "ann@x.io");
    clock->advance(10s);
  }
  // The first refusal was 100 s ago: the window frees one place in 800 s.
  EXPECT_EQ(limits.lockedFor("203.0.113.9", "ann@x.io"), seconds(800));
  // Another e-mail from the same peer, and the same e-mail from any other
  // peer (the local user among them), are not locked.
  EXPECT_EQ(limits.lockedFor("203.0.113.9", "bo@x.io"), std::nullopt);
  EXPECT_EQ(limits.lockedFor("127.0.0.1", "ann@x.io"), std::nullopt);
  EXPECT_EQ(limits.lockedFor("198.51.100.7", "ann@x.io"), std::nullopt);

  clock->advance(799s + 500ms);
  EXPECT_EQ(limits.lockedFor("203.0.113.9", "ann@x.io"), seconds(1));
  clock->advance(500ms);
  EXPECT_EQ(limits.lockedFor("203.0.113.9", "ann@x.io"), std::nullopt);
  // One place is free, no more: the next refusal locks again until the second oldest goes.
  limits.noteRefusal("203.0.113.9", "ann@x.io");
  EXPECT_EQ(limits.lockedFor("203.0.113.9", "ann@x.io"), seconds(10));
}

TEST_F(Limits, FiftyRefusalsAcrossEmailsLockThePeerForEveryEmail) {
  for (int i = 0; i < 50; ++i) {
    const std::string email = "user" + std::to_string(i % 25) + "@x.io";  // two each: under the per-e-mail limit
    EXPECT_EQ(limits.lockedFor("203.0.113.9", email), std::nullopt) << i;
    limits.noteRefusal("203.0.113.9", email);
  }
  EXPECT_EQ(limits.lockedFor("203.0.113.9", "never-tried@x.io"), seconds(900));
  EXPECT_EQ(limits.lockedFor("127.0.0.1", "never-tried@x.io"), std::nullopt);
  clock->advance(900s);
  EXPECT_EQ(limits.lockedFor("203.0.113.9", "never-tried@x.io"), std::nullopt);
}

TEST_F(Limits, ARightPasswordClearsItsEmailButNotThePeersTotal) {
  SignInLimits small{clock, {.perEmail = 3, .perPeer = 4}};
  for (int i = 0; i < 2; ++i) small.noteRefusal("p", "ann@x.io");
  small.noteSuccess("p", "ann@x.io");
  small.noteRefusal("p", "ann@x.io");
  EXPECT_EQ(small.lockedFor("p", "ann@x.io"), std::nullopt);
  small.noteRefusal("p", "bo@x.io");
  EXPECT_EQ(small.lockedFor("p", "ann@x.io"), seconds(900));  // four in all
}

TEST_F(Limits, AnIPv6PeerCountsByItsSlash64AndAMappedOneAsItsIPv4Address) {
  for (int i = 1; i <= 10; ++i) {
    const std::string peer = "2001:db8:1:2::" + std::to_string(i);
    EXPECT_EQ(limits.lockedFor(peer, "ann@x.io"), std::nullopt) << peer;
    limits.noteRefusal(peer, "ann@x.io");
  }
  EXPECT_EQ(limits.lockedFor("2001:db8:1:2:ffff:ffff:ffff:ffff", "ann@x.io"), seconds(900));
  EXPECT_EQ(limits.lockedFor("2001:db8:1:3::1", "ann@x.io"), std::nullopt);  // the next /64
  EXPECT_EQ(limits.lockedFor("::1", "ann@x.io"), std::nullopt);

  for (int i = 0; i < 10; ++i) limits.noteRefusal("::ffff:203.0.113.9", "bo@x.io");
  EXPECT_EQ(limits.lockedFor("203.0.113.9", "bo@x.io"), seconds(900));
  EXPECT_EQ(limits.lockedFor("203.0.113.10", "bo@x.io"), std::nullopt);  // IPv4 stays per address
}

TEST_F(Limits, ALockStaysWhileTenThousandAndOneOtherAddressesRefuse) {
  for (int i = 0; i < 10; ++i) limits.noteRefusal("203.0.113.9", "ann@x.io");
  ASSERT_TRUE(limits.lockedFor("203.0.113.9", "ann@x.io").has_value());
  for (int i = 0; i < 10'001; ++i) {
    clock->advance(10ms);
    const std::string peer = "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                             std::to_string(i % 256);
    EXPECT_EQ(limits.noteRefusal(peer, "ann@x.io"), std::nullopt) << peer;
  }
  EXPECT_LE(limits.entries(), 10'000u);
  EXPECT_TRUE(limits.lockedFor("203.0.113.9", "ann@x.io").has_value());
  EXPECT_EQ(limits.lockedFor("10.0.0.1", "ann@x.io"), std::nullopt);
}

TEST_F(Limits, ATableFullOfLocksAnswersANewPeerAsLockedUntilOneFrees) {
  SignInLimits small{clock, {.perEmail = 1, .perPeer = 1, .maxEntries = 4}};
  small.noteRefusal("p1", "a@x.io");  // two entries, both locks
  clock->advance(100s);
  small.noteRefusal("p2", "a@x.io");
  EXPECT_EQ(small.entries(), 4u);

  // No place without forgetting a lock: the new peer's refusal is answered
  // as locked until p1's lock ends, and both locks stand.
  EXPECT_EQ(small.noteRefusal("p3", "a@x.io"), seconds(800));
  EXPECT_LE(small.entries(), 4u);
  EXPECT_EQ(small.lockedFor("p1", "a@x.io"), seconds(800));
  EXPECT_EQ(small.lockedFor("p2", "b@x.io"), seconds(900));

  clock->advance(800s);
  EXPECT_EQ(small.noteRefusal("p3", "a@x.io"), std::nullopt);
  EXPECT_EQ(small.lockedFor("p3", "a@x.io"), seconds(900));
  EXPECT_TRUE(small.lockedFor("p2", "a@x.io").has_value());
}

TEST_F(Limits, TheTableKeepsItsBoundDroppingTheOldestEntryThatLocksNothing) {
  SignInLimits small{clock, {.perEmail = 1, .perPeer = 100, .maxEntries = 4}};
  small.noteRefusal("first", "a@x.io");  // two entries: the pair (a lock) and the peer
  for (int i = 0; i < 3; ++i) {
    clock->advance(1s);
    small.noteRefusal("p" + std::to_string(i), "a@x.io");
    EXPECT_LE(small.entries(), 4u);
  }
  EXPECT_TRUE(small.lockedFor("first", "a@x.io").has_value());  // kept, older than all
  EXPECT_TRUE(small.lockedFor("p2", "a@x.io").has_value());
}

}  // namespace
}  // namespace orbilune::service::workspace::access::testing
