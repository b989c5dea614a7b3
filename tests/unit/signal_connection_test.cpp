// Signal connections owned by their handler's owner: they end with it, whichever of the owner and
// the instance goes first.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <optional>
#include <utility>

#include "support/gobject_ptr.hpp"
#include "support/signal_connection.hpp"

namespace {

using yf::linux_layer::adopt;
using yf::linux_layer::GObjectPtr;
using yf::linux_layer::SignalConnection;
using yf::linux_layer::SignalConnections;

void count(GSimpleAction*, GVariant*, gpointer calls) {
  ++*static_cast<int*>(calls);
}

GCallback counter() {
  return G_CALLBACK(count);
}

GObjectPtr<GSimpleAction> new_action() {
  return adopt(g_simple_action_new("act", nullptr));
}

void activate(const GObjectPtr<GSimpleAction>& action) {
  g_action_activate(G_ACTION(action.get()), nullptr);
}

TEST(SignalConnection, RunsUntilItsOwnerGoes) {
  auto action = new_action();
  int calls = 0;
  {
    SignalConnection connection(action.get(), "activate", counter(), &calls);
    EXPECT_TRUE(connection.connected());
    activate(action);
    EXPECT_EQ(calls, 1);
  }
  activate(action);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(g_signal_has_handler_pending(
                action.get(), g_signal_lookup("activate", G_TYPE_SIMPLE_ACTION), 0, FALSE),
            FALSE);
}

TEST(SignalConnection, OutlivesItsInstanceHarmlessly) {
  // A GLib warning (an unknown handler id, say) ends the test.
  const GLogLevelFlags before = g_log_set_always_fatal(
      static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
  int calls = 0;
  auto action = new_action();
  SignalConnection connection(action.get(), "activate", counter(), &calls);
  action.reset();
  EXPECT_FALSE(connection.connected());
  connection.disconnect();
  connection.disconnect();
  g_log_set_always_fatal(before);
}

TEST(SignalConnection, MovesWithItsOwner) {
  auto first = new_action();
  auto second = new_action();
  int first_calls = 0, second_calls = 0;
  std::optional<SignalConnection> held;
  {
    SignalConnection connection(first.get(), "activate", counter(), &first_calls);
    held.emplace(std::move(connection));
    EXPECT_FALSE(connection.connected());
  }  // the moved-from connection disconnects nothing
  activate(first);
  EXPECT_EQ(first_calls, 1);

  // Assigning another connection ends the one held before.
  *held = SignalConnection(second.get(), "activate", counter(), &second_calls);
  activate(first);
  activate(second);
  EXPECT_EQ(first_calls, 1);
  EXPECT_EQ(second_calls, 1);
  held.reset();
  activate(second);
  EXPECT_EQ(second_calls, 1);
}

TEST(SignalConnections, EndTogether) {
  auto first = new_action();
  auto second = new_action();
  int calls = 0;
  {
    SignalConnections connections;
    connections.connect(first.get(), "activate", counter(), &calls);
    connections.connect(second.get(), "activate", counter(), &calls);
    second.reset();  // one instance gone first
    activate(first);
    EXPECT_EQ(calls, 1);
  }
  activate(first);
  EXPECT_EQ(calls, 1);
}

}  // namespace
