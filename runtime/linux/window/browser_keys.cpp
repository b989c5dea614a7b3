/*
 * Turns key presses and the mouse's side buttons into browser actions. Two handlers on the window
 * search one table of keys, one before the focused page gets the key and one after the page has
 * left it unhandled; both end in act(), which works on the view that is current at that moment.
 * The mouse buttons take a separate path, connected to each view and acting on that view.
 */
#include "window/browser_keys.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "page/printing.hpp"

namespace yf::linux_layer {
namespace {

struct KeyBinding {
  // binding_of lowers the pressed key before comparing, so an upper-case entry here would never
  // match.
  guint keyval;  // lower case
  GdkModifierType modifiers;
  BrowserAction action;
  // Taken before the page sees it: the engine reports Alt+arrows handled on every page.
  bool before_page = false;
};

constexpr auto kNone = static_cast<GdkModifierType>(0);
constexpr auto kControlShift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);

// No zoom keys: the page's scale stays the site's.
constexpr std::array<KeyBinding, 8> kBindings{{
    {GDK_KEY_Left, GDK_MOD1_MASK, BrowserAction::back, true},
    {GDK_KEY_Right, GDK_MOD1_MASK, BrowserAction::forward, true},
    {GDK_KEY_F5, kNone, BrowserAction::reload},
    {GDK_KEY_r, GDK_CONTROL_MASK, BrowserAction::reload},
    {GDK_KEY_F5, GDK_CONTROL_MASK, BrowserAction::reload_past_cache},
    {GDK_KEY_r, kControlShift, BrowserAction::reload_past_cache},
    {GDK_KEY_f, GDK_CONTROL_MASK, BrowserAction::find},
    {GDK_KEY_p, GDK_CONTROL_MASK, BrowserAction::print},
}};

// The mouse's "back" and "forward" buttons as X numbers them.
constexpr guint kBackButton = 8;
constexpr guint kForwardButton = 9;

// Gives the page the event that browsers send when the network comes back; what happens then is up
// to the page's listeners.
constexpr char kCheckNow[] = "dispatchEvent(new Event(\"online\"))";

const KeyBinding* binding_of(const GdkEventKey& event, bool before_page) {
  // The mask drops Caps Lock, Num Lock and held mouse buttons, and the rest must match exactly.
  // Ctrl+R with Caps Lock on arrives as R, is lowered to r and still reloads; Ctrl+Shift+R also
  // becomes r, but its Shift selects the entry that bypasses the cache.
  const auto modifiers =
      static_cast<GdkModifierType>(event.state & gtk_accelerator_get_default_mod_mask());
  const guint keyval = gdk_keyval_to_lower(event.keyval);
  for (const auto& binding : kBindings)
    if (binding.keyval == keyval && binding.modifiers == modifiers &&
        binding.before_page == before_page)
      return &binding;
  return nullptr;
}

gboolean on_button(GtkWidget* widget, GdkEventButton* event, gpointer) {
  // GDK adds a double-press event to the ordinary presses of a quick double click; counting only
  // the latter moves one step per click.
  if (event->type != GDK_BUTTON_PRESS ||
      (event->button != kBackButton && event->button != kForwardButton))
    return FALSE;
  auto* view = WEBKIT_WEB_VIEW(widget);
  if (event->button == kBackButton && webkit_web_view_can_go_back(view))
    webkit_web_view_go_back(view);
  if (event->button == kForwardButton && webkit_web_view_can_go_forward(view))
    webkit_web_view_go_forward(view);
  // Taken even when there is no history to move to, so that the view does not handle the press as
  // well.
  return TRUE;
}

}  // namespace

BrowserKeys::BrowserKeys(GtkWindow* window, FindBar& find_bar,
                         std::function<WebKitWebView*()> current, std::string landing_address)
    : window_(window),
      find_bar_(find_bar),
      current_(std::move(current)),
      landing_address_(std::move(landing_address)),
      before_handler_(window_, "key-press-event", G_CALLBACK(on_key_first), this),
      // After the window's own handling, which passes the key to the focused page first: the
      // engine sends a key again only when the page has not handled it.
      handler_(window_, "key-press-event", G_CALLBACK(on_key), this, G_CONNECT_AFTER) {}

BrowserKeys::~BrowserKeys() = default;

// Runs before the window's own handler, which would pass the key to the page; returning TRUE stops
// it there.
gboolean BrowserKeys::on_key_first(GtkWidget*, GdkEventKey* event, gpointer self) {
  const auto* keys = static_cast<BrowserKeys*>(self);
  const KeyBinding* binding = binding_of(*event, /*before_page=*/true);
  return binding && keys->act(binding->action);
}

gboolean BrowserKeys::on_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  const auto* keys = static_cast<BrowserKeys*>(self);
  const KeyBinding* binding = binding_of(*event, /*before_page=*/false);
  return binding && keys->act(binding->action);
}

bool BrowserKeys::act(BrowserAction action) const {
  // Asked anew at each press, as the current view may change. Without one the key is left to other
  // handlers.
  WebKitWebView* view = current_();
  if (!view) return false;
  switch (action) {
    case BrowserAction::back:
      if (webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
      break;
    case BrowserAction::forward:
      if (webkit_web_view_can_go_forward(view)) webkit_web_view_go_forward(view);
      break;
    case BrowserAction::reload:
      reload(view, /*bypass_cache=*/false);
      break;
    case BrowserAction::reload_past_cache:
      reload(view, /*bypass_cache=*/true);
      break;
    case BrowserAction::find:
      find_bar_.open();
      break;
    case BrowserAction::print:
      print_page(view);
      break;
  }
  // True even when no step back or forward was possible: Alt+Left on the first page is still
  // consumed.
  return true;
}

void BrowserKeys::reload(WebKitWebView* view, bool bypass_cache) const {
  // The address is null before the first load, and a string_view must not be built from null.
  const std::string_view address =
      webkit_web_view_get_uri(view) ? webkit_web_view_get_uri(view) : "";
  // Matches the landing address alone or followed by a query. For a landing address ending in
  // "wait", "wait?n=1" matches and "waiting" does not, its next character being "i". The size is
  // compared first, so the index stays within the string. An empty landing address matches no
  // page.
  const bool on_landing_page =
      !landing_address_.empty() && address.starts_with(landing_address_) &&
      (address.size() == landing_address_.size() || address[landing_address_.size()] == '?');
  // Both kinds of reload end here on the landing page, which stays loaded and gets the event
  // instead.
  if (on_landing_page) {
    webkit_web_view_evaluate_javascript(view, kCheckNow, -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
    return;
  }
  if (bypass_cache)
    webkit_web_view_reload_bypass_cache(view);
  else
    webkit_web_view_reload(view);
}

// The handler needs nothing but the widget it is called with, so the connection can simply last as
// long as the view.
void install_history_buttons(WebKitWebView* view) {
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button), nullptr);
}

}  // namespace yf::linux_layer
