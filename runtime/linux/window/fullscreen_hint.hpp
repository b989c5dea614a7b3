// The hint that a page has taken the whole screen, as browsers show it: "按 Esc 退出全屏" at the
// top of the page for a few seconds after the page enters fullscreen (which the engine allows only
// from a user's click or key press).
#pragma once

namespace yf::linux_layer {

class View;

void install_fullscreen_hint(View& view);

}  // namespace yf::linux_layer
