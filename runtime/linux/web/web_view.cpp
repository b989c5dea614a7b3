#include "web/web_view.hpp"

#include <libsoup/soup.h>

#include <memory>
#include <string_view>

#include "page/context_menu.hpp"
#include "page/gestures.hpp"
#include "page/navigation_policy.hpp"
#include "page/new_window_policy.hpp"
#include "page/printing.hpp"
#include "page/script_dialogs.hpp"
#include "support/process.hpp"
#include "web/profile_folders.hpp"
#include "web/spelling.hpp"
#include "web/view.hpp"
#include "window/browser_keys.hpp"
#include "window/fullscreen_hint.hpp"

namespace yf::linux_layer {
namespace {

void serve_local_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* scheme = static_cast<const LocalScheme*>(user_data);
  HttpResponse response = scheme->serve(webkit_uri_scheme_request_get_uri(request));

  const auto size = static_cast<gssize>(response.body.size());
  GBytes* body = g_bytes_new(response.body.data(), response.body.size());
  auto stream = adopt(g_memory_input_stream_new_from_bytes(body));
  g_bytes_unref(body);

  auto reply = adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    if (name == "Content-Type")
      webkit_uri_scheme_response_set_content_type(reply.get(), value.c_str());
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

void prefer_software_rendering_without_gpu();

// A web process whose page grows past this is ended by the engine, and the window recovers as
// from any other end of the process, instead of the whole machine swapping.
constexpr guint kWebProcessMemoryLimitMiB = 2048;
constexpr double kWebProcessKillThreshold = 1.0;  // of the limit; the engine frees caches before
// How often the engine looks at its web processes' memory. Its own default, 30 s, lets a page
// that allocates 128 MiB a second pass the limit by gigabytes, or the machine run out first.
constexpr double kWebProcessMemoryPollSeconds = 0.25;

WebKitWebContext* context_with_limits(WebKitWebsiteDataManager* manager) {
  WebKitMemoryPressureSettings* limits = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(limits, kWebProcessMemoryLimitMiB);
  webkit_memory_pressure_settings_set_kill_threshold(limits, kWebProcessKillThreshold);
  webkit_memory_pressure_settings_set_poll_interval(limits, kWebProcessMemoryPollSeconds);
  auto* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                      "memory-pressure-settings", limits, nullptr));
  webkit_memory_pressure_settings_free(limits);
  // Web processes run in the engine's sandbox (their own namespaces, no home folder, a filtered
  // bus), so a compromised page cannot read the user's files. It has to be on before the first
  // web process starts.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  // A certificate the engine cannot verify fails the load (the engine's default, stated here
  // because the window relies on it): no page ever sees a site through a refused certificate.
  webkit_website_data_manager_set_tls_errors_policy(
      webkit_web_context_get_website_data_manager(context), WEBKIT_TLS_ERRORS_POLICY_FAIL);
  enable_spell_checking(context);
  return context;
}

WebKitWebContext* new_web_context(const WebViewSetup& setup) {
  prefer_software_rendering_without_gpu();  // before the context starts any engine process
  if (!setup.profile_dir) return context_with_limits(nullptr);
  // Cache files follow the XDG cache folder; cookies and storage live in the profile.
  const std::string cache_dir = profile_folders(*setup.profile_dir).cache;
  auto manager =
      adopt(webkit_website_data_manager_new("base-data-directory", setup.profile_dir->c_str(),
                                            "base-cache-directory", cache_dir.c_str(), nullptr));
  WebKitWebContext* context = context_with_limits(manager.get());
  const std::string cookies = *setup.profile_dir + "/cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return context;
}

// Without a GPU render node the engine's DMA-BUF renderer paints nothing (virtual displays, some
// virtual machines); its shared-memory path works everywhere. A choice made by the user's
// environment is kept.
void prefer_software_rendering_without_gpu() {
  if (g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER")) return;
  GDir* dri = g_dir_open("/dev/dri", 0, nullptr);
  bool has_render_node = false;
  if (dri) {
    while (const char* name = g_dir_read_name(dri))
      if (g_str_has_prefix(name, "renderD")) has_render_node = true;
    g_dir_close(dri);
  }
  if (!has_render_node) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

}  // namespace

WebViewFactory::WebViewFactory(const WindowDefinition& definition, const WebViewSetup& setup,
                               WebViewServices& services)
    : context_(adopt(new_web_context(setup))),
      settings_(adopt(webkit_settings_new())),
      label_(definition.label),
      commands_(setup.commands),
      page_scripts_(setup.page_scripts),
      services_(services),
      start_address_(std::string(kLocalOrigin) + "/" + std::string(definition.start_page)) {
  WebKitWebContext* context = context_.get();
  if (setup.local_scheme) {
    webkit_web_context_register_uri_scheme(context, kLocalScheme, serve_local_request,
                                           const_cast<LocalScheme*>(setup.local_scheme), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // A secure, CORS-enabled origin: its storage persists and it may fetch other origins.
    webkit_security_manager_register_uri_scheme_as_secure(security, kLocalScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kLocalScheme);
    // Only pages of the scheme itself may frame or navigate to it: remote pages cannot.
    webkit_security_manager_register_uri_scheme_as_display_isolated(security, kLocalScheme);
  }

  WebKitSettings* settings = settings_.get();
  webkit_settings_set_enable_javascript(settings, TRUE);
  // Every window a page opens by script reaches the window's popup rules, which refuse those that
  // no gesture started and say so; the engine's own blocker would refuse them silently.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, YF_WEB_INSPECTOR ? TRUE : FALSE);
  if (definition.user_agent)
    webkit_settings_set_user_agent(settings, std::string(*definition.user_agent).c_str());
}

WebViewFactory::~WebViewFactory() = default;

WebKitWebView* WebViewFactory::create() const {
  auto content = adopt(webkit_user_content_manager_new());
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                            "settings", settings_.get(), "user-content-manager",
                                            content.get(), nullptr));
  View& owner = View::attach(view);
  owner.set_bridge(std::make_unique<PageBridge>(view, content.get(), label_, commands_,
                                                page_scripts_, services_.documents));
  apply_page_rules(owner);
  return view;
}

WebKitWebView* WebViewFactory::create_popup(WebKitWebView* opener) const {
  auto content = adopt(webkit_user_content_manager_new());
  install_refusing_page_script(content.get(), commands_);
  // A related view takes its opener's web context (the profile) and engine process.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener,
                                            "settings", settings_.get(), "user-content-manager",
                                            content.get(), nullptr));
  apply_page_rules(View::attach(view));
  return view;
}

// What every page of the window may do, whatever view it is in.
void WebViewFactory::apply_page_rules(View& owner) const {
  WebKitWebView* view = owner.widget();
  watch_user_gestures(owner);  // first: the ledger is armed before any other handler sees a press
  install_navigation_policy(owner, kLocalOrigin, services_.opener);
  install_fullscreen_hint(owner);
  install_new_window_policy(view, services_.opener);
  install_page_context_menu(view, services_.opener);
  install_print_gate(owner);
  install_history_buttons(view);
  guard_script_dialogs(owner);
  owner.connect("create", G_CALLBACK(on_create), const_cast<WebViewFactory*>(this));
}

GtkWidget* WebViewFactory::on_create(WebKitWebView* opener, WebKitNavigationAction* action,
                                     gpointer self) {
  PopupHost* host = static_cast<WebViewFactory*>(self)->popup_host_;
  return host ? GTK_WIDGET(host->open_popup(opener, action)) : nullptr;
}

}  // namespace yf::linux_layer
