// One web view of a window and all that the window keeps for it, in fields: the page bridge, the
// ledger of the user's presses, the page's dialogs, its navigation bounds, a load that waits for
// the view's size, and the watch on its engine process's responsiveness. It lives exactly as long
// as its widget, which owns it.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <yf/page_dialogs.hpp>
#include <yf/user_gestures.hpp>

#include "page/bridge.hpp"
#include "page/navigation_policy.hpp"
#include "support/signal_connection.hpp"
#include "web/unresponsive_watch.hpp"

namespace yf::linux_layer {

class View {
 public:
  // Gives `widget` its view object, which goes when the widget is finalised (after GTK has dropped
  // every handler of the widget).
  static View& attach(WebKitWebView* widget);
  // The widget's view object; null for a widget that has none.
  static View* of(WebKitWebView* widget);

  struct Key {
   private:
    Key() = default;
    friend class View;
  };
  View(Key, WebKitWebView* widget)
      : widget_(widget), unresponsive_(widget, [this] { end_process(); }) {}
  ~View();
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  WebKitWebView* widget() const { return widget_; }

  // A handler of one of the widget's signals, connected for as long as this object lives.
  void connect(const char* signal, GCallback handler, gpointer data,
               GConnectFlags flags = GConnectFlags{});

  void set_bridge(std::unique_ptr<PageBridge> bridge) { bridge_ = std::move(bridge); }
  // The presses that let one action of a page go ahead each (downloads, external opens, print
  // requests).
  GestureLedger& gestures() { return gestures_; }
  PageDialogs& dialogs() { return dialogs_; }
  // Where the view may go, and what it has shown and been given by drops so far.
  NavigationBounds& navigation() { return navigation_; }

  // Ends the view's engine process, which the engine then reports as ended by the client. A
  // popup's page shares its opener's process: its end reaches the opener's view too, which did not
  // ask for it.
  void end_process();
  // Whether this view asked for the end the engine reports now; asked once.
  bool asked_for_its_end() { return std::exchange(end_asked_, false); }

  // Loads `address` once the view has its size: a view added to a window already on screen gets
  // its size at the next layout; loaded before, its engine process starts at another size, and the
  // engine's next paint of the view then waits for a frame at the new size for up to half a second
  // (its time-out), with the main loop standing still. The latest load wins.
  void load_at_size(const std::string& address);
  // The address the view loads or is about to load once it has its size; null when none.
  const char* address_on_its_way() const;

 private:
  static void on_allocated(GtkWidget*, GdkRectangle* area, gpointer self);

  WebKitWebView* widget_;  // owns this
  std::unique_ptr<PageBridge> bridge_;
  GestureLedger gestures_;
  PageDialogs dialogs_;
  NavigationBounds navigation_;
  std::optional<std::string> pending_load_;
  bool end_asked_ = false;
  SignalConnection size_handler_;
  SignalConnections handlers_;
  UnresponsiveWatch unresponsive_;
};

}  // namespace yf::linux_layer
