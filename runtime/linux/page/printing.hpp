// Printing a page: the print dialog opens for the user's Ctrl+P, and for a page's window.print()
// only within a few seconds of a click or key press in its view, as the press's one action in the
// view's gesture ledger, so a page cannot open the dialog by itself or again after every Esc. One
// print dialog at a time per window.
#pragma once

#include <webkit2/webkit2.h>

#include "web/view.hpp"

namespace yf::linux_layer {

// Answers the view's print requests; the view's presses are watched by watch_user_gestures.
void install_print_gate(View& view);

// Opens the print dialog for the view's page at the user's request.
void print_page(WebKitWebView* view);

}  // namespace yf::linux_layer
