/*
 * Ties new windows, navigations and permission requests of one web view to its gesture ledger. A
 * navigation that a gesture started is only noted there and the engine goes on with it; a
 * new-window request is ended here, after at most one hand-over to the opener, which costs a turn
 * from that same ledger. Permission requests are denied whatever their kind.
 */
#include "page/new_window_policy.hpp"

#include <cstdio>

#include <yf/external_schemes.hpp>

#include "page/gestures.hpp"

namespace yf::linux_layer {
namespace {

// A navigation that a gesture started may turn into a download; it gets the gesture's turn.
void note_navigation(WebKitWebView* view, WebKitNavigationAction* action) {
  GestureLedger* ledger = gesture_ledger(view);
  if (!ledger || !webkit_navigation_action_is_user_gesture(action)) return;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (!uri) return;
  // A redirect continues a navigation already under way, so the ledger hears of it by a call of
  // its own.
  if (webkit_navigation_action_is_redirect(action)) {
    ledger->redirected(uri);
  } else {
    ledger->navigation(uri);
  }
}

gboolean decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer opener) {
  // Must come before the cast below: a response decision is not a navigation decision. FALSE
  // leaves it to the engine.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    note_navigation(view, action);
    return FALSE;
  }
  if (opener && opens_with_system(action)) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // One external open per user gesture: a script clicking links in a loop gets one.
    GestureLedger* ledger = gesture_ledger(view);
    // take() comes last, so a request that fails the checks above spends no turn.
    if (ledger && ledger->take()) {
      // A failure to open is not the page's business; there is nobody to tell.
      (void)static_cast<OpenerService*>(opener)->open_url(uri);
    } else {
      std::fprintf(stderr, "%s\n", refused_open_report(uri).c_str());
    }
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean refuse_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return TRUE;
}

}  // namespace

bool opens_with_system(WebKitNavigationAction* action) {
  if (!webkit_navigation_action_is_user_gesture(action) ||
      webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
    return false;
  const guint button = webkit_navigation_action_get_mouse_button(action);  // 0: keyboard
  const guint modifiers = webkit_navigation_action_get_modifiers(action);
  // Buttons 0 and 1 pass, a middle click (2) does not. Alt, Meta and Super refuse; Ctrl and Shift
  // are not in the mask and pass.
  if (button > 1 || (modifiers & (GDK_MOD1_MASK | GDK_META_MASK | GDK_SUPER_MASK))) return false;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri && external_scheme_of(uri);
}

void install_new_window_policy(WebKitWebView* view, OpenerService* opener) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), opener);
  g_signal_connect(view, "permission-request", G_CALLBACK(refuse_permission), nullptr);
}

}  // namespace yf::linux_layer
