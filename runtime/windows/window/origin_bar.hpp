// The slim bar at the top of the main window that says which site is on screen while the window
// shows a page that is not on the community's origin (a sign-in provider during a redirect
// sign-in, another site a link led to): that page's origin, whether its connection is secure, and
// the button 返回社区 back to the community. Hidden on the site and on the client's own pages; the
// rule and the texts are the core's (yf/site_scope.hpp).
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <yf/result.hpp>
#include <yf/site_scope.hpp>

#include "support/unique_handle.hpp"

namespace yf::windows_layer {

class OriginBar {
 public:
  // A hidden bar of child windows in `parent`; `go_back` gets the address the button leads to.
  static Result<std::unique_ptr<OriginBar>> create(HWND parent, std::string site_origin,
                                                   std::string local_origin,
                                                   std::function<void(const std::string&)> go_back);
  ~OriginBar();
  OriginBar(const OriginBar&) = delete;
  OriginBar& operator=(const OriginBar&) = delete;

  // The window committed a page: the bar shows or hides for it. True when it appeared or went,
  // so that the page's area changes.
  bool committed(std::string_view address, bool secure);
  // Lays the bar out across the top of `client` at `dpi`, or hides it while a page element fills
  // the screen; returns the rest of the client area, the page's.
  RECT place(const RECT& client, UINT dpi, bool fullscreen);
  // A command from one of the window's children: true when it was the bar's button, pressed.
  bool command(WPARAM wparam, LPARAM lparam);

 private:
  OriginBar(std::string site_origin, std::string local_origin,
            std::function<void(const std::string&)> go_back)
      : scope_(std::move(site_origin), std::move(local_origin)), go_back_(std::move(go_back)) {}

  SiteScope scope_;
  std::function<void(const std::string&)> go_back_;
  HWND parent_ = nullptr;
  // Children of the parent, which destroys them with itself at the latest.
  HWND text_ = nullptr;
  HWND button_ = nullptr;
  bool shown_ = false;
  UINT font_dpi_ = 0;
  UniqueFont font_;  // the system's message font at the window's density
};

}  // namespace yf::windows_layer
