#include "page/navigation_policy.hpp"

#include <cstdio>
#include <utility>
#include <vector>

#include <yf/navigation_rule.hpp>

#include "page/gestures.hpp"
#include "page/new_window_policy.hpp"
#include "support/gobject_ptr.hpp"
#include "web/view.hpp"

namespace yf::linux_layer {
namespace {

// Addresses in the log are cut: a data: address can be megabytes long.
constexpr int kLoggedAddressLength = 200;
// How long after a drop the engine's own navigation to what was dropped may still come: it asks
// the page first, through the web process, which may be busy.
constexpr gint64 kDropNavigationWindowUs = 10 * G_USEC_PER_SEC;
// What a drop may carry that the engine would navigate to; more is not kept.
constexpr std::size_t kDroppedAddressLimit = 64;
constexpr std::size_t kDroppedAddressLength = 64 * 1024;

// The engine's spelling of an address (lower-case scheme and host, "/" for an empty path), so
// that a dropped address and the navigation it would start compare equal.
std::string canonical(const char* address) {
  GUri* uri = g_uri_parse(address,
                          static_cast<GUriFlags>(G_URI_FLAGS_PARSE_RELAXED | G_URI_FLAGS_ENCODED |
                                                 G_URI_FLAGS_SCHEME_NORMALIZE),
                          nullptr);
  if (!uri) return address;
  const GCharPtr text(g_uri_to_string(uri));
  g_uri_unref(uri);
  return text.get();
}

void keep_dragged(NavigationBounds& policy, const char* address) {
  if (policy.dragged.size() >= kDroppedAddressLimit) return;
  const std::string_view text(address);
  if (text.empty() || text.size() > kDroppedAddressLength) return;
  std::string first_line(text.substr(0, text.find_first_of("\r\n")));
  policy.dragged.push_back(canonical(first_line.c_str()));
}

void on_drag_data(GtkWidget*, GdkDragContext* drag, gint, gint, GtkSelectionData* data, guint,
                  guint, gpointer owner) {
  NavigationBounds* policy = &static_cast<View*>(owner)->navigation();
  if (gtk_selection_data_get_length(data) <= 0) return;
  // The engine asks for the data while the drag moves over the view, and again at the drop; a
  // new drag replaces what an earlier one carried.
  if (policy->drag != drag) {
    policy->drag = drag;
    policy->dragged.clear();
  }
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** uri = uris; *uri; ++uri) keep_dragged(*policy, *uri);
    g_strfreev(uris);
  }
  if (const GCharPtr text{reinterpret_cast<gchar*>(gtk_selection_data_get_text(data))})
    keep_dragged(*policy, text.get());
}

gboolean on_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer owner) {
  static_cast<View*>(owner)->navigation().dropped_at = g_get_monotonic_time();
  return FALSE;  // the engine offers the drop to the page
}

bool comes_from_drop(NavigationBounds& policy, const char* address) {
  if (policy.dropped_at == 0) return false;
  if (g_get_monotonic_time() - policy.dropped_at > kDropNavigationWindowUs) {
    policy.dropped_at = 0;
    policy.dragged.clear();
    return false;
  }
  const std::string target = canonical(address);
  for (const auto& dragged : policy.dragged)
    if (dragged == target) return true;
  return false;
}

void open_outside(WebKitWebView* view, NavigationBounds& policy, const char* address) {
  GestureLedger* ledger = gesture_ledger(view);
  if (!policy.opener || !ledger || !ledger->take()) {
    std::fprintf(stderr, "%s\n", refused_open_report(address).c_str());
    return;
  }
  if (auto opened = policy.opener->open_url(address); !opened)
    std::fprintf(stderr, "cannot open %.*s: %s\n", kLoggedAddressLength, address,
                 opened.error().message.c_str());
}

gboolean on_decide(WebKitWebView* view, WebKitPolicyDecision* decision,
                   WebKitPolicyDecisionType type, gpointer owner) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  NavigationBounds* policy = &static_cast<View*>(owner)->navigation();
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // A copy: the engine makes its text anew, freeing the last, each time it is asked for it.
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri) return FALSE;
  const std::string address = uri;
  if (comes_from_drop(*policy, address.c_str())) {
    std::fprintf(stderr, "refused to go to %.*s: a drop is the page's, not a navigation\n",
                 kLoggedAddressLength, address.c_str());
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  const NavigationVerdict verdict = decide_navigation(
      {address, policy->local_origin, policy->shows_remote, opens_with_system(action)});
  switch (verdict) {
    case NavigationVerdict::load:
      return FALSE;
    case NavigationVerdict::open_outside:
      open_outside(view, *policy, address.c_str());
      break;
    case NavigationVerdict::refuse:
      std::fprintf(stderr, "refused to go to %.*s: not a page this view shows\n",
                   kLoggedAddressLength, address.c_str());
      break;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer owner) {
  NavigationBounds* policy = &static_cast<View*>(owner)->navigation();
  if (event != WEBKIT_LOAD_COMMITTED || policy->shows_remote) return;
  // From its first remote page on, the view's history may hold remote pages: no local page may
  // follow or precede them in it.
  const char* address = webkit_web_view_get_uri(view);
  if (address && is_remote_document(address, policy->local_origin)) policy->shows_remote = true;
}

}  // namespace

void install_navigation_policy(View& view, std::string local_origin, OpenerService* opener) {
  NavigationBounds& policy = view.navigation();
  policy.local_origin = std::move(local_origin);
  policy.opener = opener;
  view.connect("decide-policy", G_CALLBACK(on_decide), &view);
  view.connect("load-changed", G_CALLBACK(on_load_changed), &view);
  view.connect("drag-data-received", G_CALLBACK(on_drag_data), &view);
  view.connect("drag-drop", G_CALLBACK(on_drop), &view);
}

}  // namespace yf::linux_layer
