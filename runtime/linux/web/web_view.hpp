// The WebKitGTK web view of a window: its profile, and the local scheme served from the page store.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include <yf/config.hpp>
#include <yf/platform.hpp>

#include "desktop/notifications.hpp"
#include "page/bridge.hpp"
#include "page/ending_downloads.hpp"
#include "support/gobject_ptr.hpp"

namespace yf::linux_layer {

class View;

// Scheme under which the page store is served, and the local origin.
inline constexpr char kLocalScheme[] = "yfapp";
inline constexpr char kLocalOrigin[] = "yfapp://localhost";

// What the platform lends every web view; it outlives them.
struct WebViewServices {
  DocumentRegistry& documents;
  OpenerService* opener = nullptr;
  DesktopNotifications* notices = nullptr;
  EndingDownloads* ending_downloads = nullptr;
};

// Opens the windows that the pages of a factory's views ask for by script.
class PopupHost {
 public:
  // The new view, added to a window of its own and not yet shown, or null when none opens.
  virtual WebKitWebView* open_popup(WebKitWebView* opener, WebKitNavigationAction* action) = 0;

 protected:
  ~PopupHost() = default;
};

// Makes the web views of one window: they share one web context on the profile (so cookies and
// storage are the same in all of them) and one set of settings; each has its own page bridge,
// whose documents are numbered in the process's one document registry.
class WebViewFactory {
 public:
  WebViewFactory(const WindowDefinition& definition, const WebViewSetup& setup,
                 WebViewServices& services);
  ~WebViewFactory();
  WebViewFactory(const WebViewFactory&) = delete;
  WebViewFactory& operator=(const WebViewFactory&) = delete;

  // A new web view that has loaded nothing yet, with a floating reference, ready to be added to
  // a container.
  WebKitWebView* create() const;
  // A view for the popup window that `opener`'s page asks for: related to the opener (so that
  // window.opener, postMessage between them and window.close() work), on the same profile and
  // under the rules of remote pages, with no channel to native code at all. Floating reference.
  WebKitWebView* create_popup(WebKitWebView* opener) const;
  // Where the views' requests for popup windows go; none open while there is no host. The host
  // must outlive the views or be unset first.
  void set_popup_host(PopupHost* host) { popup_host_ = host; }
  // The window's start page on the local origin.
  const std::string& start_address() const { return start_address_; }
  WebKitWebContext* context() const { return context_.get(); }

 private:
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitSettings> settings_;
  std::string label_;
  const CommandDispatcher* commands_;
  std::span<const std::string_view> page_scripts_;
  WebViewServices& services_;
  std::string start_address_;
  PopupHost* popup_host_ = nullptr;

  void apply_page_rules(View& owner) const;
  static GtkWidget* on_create(WebKitWebView* opener, WebKitNavigationAction* action, gpointer self);
};

}  // namespace yf::linux_layer
