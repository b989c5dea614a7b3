// A page's own dialogs (alert, confirm, prompt, leaving the page): the engine shows the first few
// of each page; later ones come in a box that also offers "禁止此页再显示对话框", after which the
// page's dialogs are answered unseen (as Cancel; leaving is allowed) until another page loads.
// Texts longer than a message box shows always come in a box of the client's, cut.
#pragma once

#include "web/view.hpp"

namespace yf::linux_layer {

void guard_script_dialogs(View& view);

}  // namespace yf::linux_layer
