// Printing a page: the print dialog opens for the user's Ctrl+P, and for a page's window.print()
// only right after a click or key press in its view, the press used up by it, so a page cannot
// open the dialog by itself or again after every Esc. One print dialog at a time per window.
#pragma once

#include <webkit2/webkit2.h>

#include "web/view.hpp"

namespace yf::linux_layer {

// Watches the view's input and answers its pages' print requests.
void install_print_gate(View& view);

// Opens the print dialog for the view's page at the user's request.
void print_page(WebKitWebView* view);

}  // namespace yf::linux_layer
