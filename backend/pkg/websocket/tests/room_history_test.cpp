// The history store alone: which frames go past the byte cap, and in what order.

#include "pkg/websocket/room_history.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace orbilune::websocket {
namespace {

// Frames of one size, so the cap counts frames.
std::shared_ptr<const StoredFrame> frame(const std::string& text) {
  return std::make_shared<const StoredFrame>(StoredFrame{text + std::string(100 - text.size(), ' '), std::nullopt});
}
const std::size_t kFrameBytes = storedBytes(*frame("x"));

std::vector<std::string> texts(const RoomHistoryStore& store, std::string_view room) {
  std::vector<std::string> out;
  for (const auto& f : store.Snapshot(room)) out.push_back(f->text.substr(0, f->text.find(' ')));
  return out;
}

// Rooms nobody holds go whole first, least recently stored first; then the
// oldest frames across held rooms yield, whatever room they are in, until
// a held room may have none.
TEST(RoomHistoryStore, PastTheCapFreeRoomsGoFirstThenTheOldestFramesOfHeldRooms) {
  RoomHistoryStore store(4 * kFrameBytes);
  store.hold("a");
  store.hold("b");
  store.save("free1", frame("f1"));
  store.save("a", frame("a1"));
  store.save("b", frame("b1"));
  store.save("free2", frame("f2"));
  store.save("a", frame("a2"));  // five: free1 goes
  EXPECT_TRUE(texts(store, "free1").empty());
  EXPECT_EQ(texts(store, "free2"), std::vector<std::string>{"f2"});

  store.save("b", frame("b2"));  // free2 goes before any held frame
  EXPECT_TRUE(texts(store, "free2").empty());
  EXPECT_EQ(store.evictedRooms(), 2u);
  EXPECT_EQ(store.yieldedFrames(), 0u);

  store.save("b", frame("b3"));  // a1 is the oldest left
  EXPECT_EQ(texts(store, "a"), std::vector<std::string>{"a2"});
  store.save("a", frame("a3"));  // then b1
  EXPECT_EQ(texts(store, "b"), (std::vector<std::string>{"b2", "b3"}));
  store.save("b", frame("b4"));
  store.save("b", frame("b5"));  // a2, then b2
  EXPECT_EQ(texts(store, "a"), std::vector<std::string>{"a3"});
  EXPECT_EQ(texts(store, "b"), (std::vector<std::string>{"b3", "b4", "b5"}));
  store.save("b", frame("b6"));  // b3 was stored before a3
  EXPECT_EQ(texts(store, "a"), std::vector<std::string>{"a3"});
  EXPECT_EQ(texts(store, "b"), (std::vector<std::string>{"b4", "b5", "b6"}));
  store.save("b", frame("b7"));
  EXPECT_TRUE(texts(store, "a").empty());
  EXPECT_EQ(store.yieldedFrames(), 6u);
  EXPECT_EQ(store.bytes(), 4 * kFrameBytes);

  // Released, a room is free again and goes whole next.
  store.release("b");
  store.save("a", frame("a4"));
  EXPECT_TRUE(texts(store, "b").empty());
  EXPECT_EQ(texts(store, "a"), std::vector<std::string>{"a4"});
  EXPECT_EQ(store.bytes(), kFrameBytes);
}

// A snapshot taken before frames yield keeps them.
TEST(RoomHistoryStore, ASnapshotOutlivesTheFramesThatYield) {
  RoomHistoryStore store(2 * kFrameBytes);
  store.hold("a");
  store.save("a", frame("a1"));
  store.save("a", frame("a2"));
  const auto before = store.SharedSnapshot("a");
  store.save("a", frame("a3"));
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(before->size(), 2u);
  EXPECT_EQ(texts(store, "a"), (std::vector<std::string>{"a2", "a3"}));
}

}  // namespace
}  // namespace orbilune::websocket
