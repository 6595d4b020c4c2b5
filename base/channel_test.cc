/*
 * Checks Channel's order, closing, blocking and capacity 0 hand-over, on one thread and across
 * several. The blocking tests set an atomic flag after Send returns and read it before and after a
 * Receive.
 */
#include "base/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace velt::base {
namespace {

TEST(ChannelTest, DeliversInOrderThenEndsWhenClosed) {
  Channel<int> ch(3);
  EXPECT_TRUE(ch.Send(1));
  EXPECT_TRUE(ch.Send(2));
  EXPECT_EQ(ch.Size(), 2u);
  ch.Close();
  // Refused although only 2 of 3 places are used; the values queued before Close still come out.
  EXPECT_FALSE(ch.Send(3));
  EXPECT_EQ(ch.Receive(), 1);
  EXPECT_EQ(ch.Receive(), 2);
  EXPECT_EQ(ch.Receive(), std::nullopt);
}

TEST(ChannelTest, SendBlocksWhileFull) {
  Channel<int> ch(1);
  ASSERT_TRUE(ch.Send(1));
  std::atomic<bool> sent{false};
  std::thread t([&] {
    ch.Send(2);
    sent = true;
  });
  // A late-starting thread also leaves the flag false, so slow scheduling cannot fail this check.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(sent.load());
  EXPECT_EQ(ch.Receive(), 1);
  // Receive frees the sender, but only the join guarantees that the flag has been set.
  t.join();
  EXPECT_TRUE(sent.load());
  EXPECT_EQ(ch.Receive(), 2);
}

TEST(ChannelTest, HandOverWaitsForTheReceiver) {
  Channel<int> ch(0);
  std::atomic<bool> sent{false};
  std::thread t([&] {
    ch.Send(7);
    sent = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The value is offered but the sender waits until it is taken.
  EXPECT_FALSE(sent.load());
  EXPECT_EQ(ch.Receive(), 7);
  t.join();
  EXPECT_TRUE(sent.load());
}

TEST(ChannelTest, EveryValueReachesExactlyOneReceiver) {
  Channel<int> ch(0);
  constexpr int kValues = 2000;
  std::vector<std::atomic<int>> seen(kValues);
  std::vector<std::thread> receivers;
  for (int r = 0; r < 4; ++r) {
    receivers.emplace_back([&] {
      while (auto v = ch.Receive()) seen[*v]++;
    });
  }
  for (int i = 0; i < kValues; ++i) ASSERT_TRUE(ch.Send(i));
  // Ends the receivers' loops with nullopt; without it the joins would hang.
  ch.Close();
  for (auto& t : receivers) t.join();
  for (int i = 0; i < kValues; ++i) EXPECT_EQ(seen[i].load(), 1) << i;
}

}  // namespace
}  // namespace velt::base
