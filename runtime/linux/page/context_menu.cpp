#include "page/context_menu.hpp"

#include <array>
#include <cstring>
#include <string_view>

#include <yf/download_name.hpp>
#include <yf/external_schemes.hpp>

#include "page/gestures.hpp"
#include "support/gobject_ptr.hpp"

namespace yf::linux_layer {
namespace {

// Entries that would open a web view of their own.
constexpr std::array kNewWindowActions{
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW,
};

// The entry's text for a link that the default handler gets, as for a click on a link that asks
// for a new window; null for any other link.
const char* open_outside_label(std::string_view link) {
  const ExternalScheme* scheme = external_scheme_of(link);
  if (!scheme) return nullptr;
  return scheme->web ? "在浏览器中打开链接" : "用默认程序打开链接";
}

// The engine's download entries, which start a download that no gesture allowed; each gives way
// to one that lets the right-click's gesture start it, under the window's download rules.
struct DownloadEntry {
  WebKitContextMenuAction action;
  const char* label;
  const char* (*address)(WebKitHitTestResult*);
};
constexpr std::array<DownloadEntry, 4> kDownloadEntries{{
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, "下载链接的文件",
     webkit_hit_test_result_get_link_uri},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, "下载图片",
     webkit_hit_test_result_get_image_uri},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, "下载视频",
     webkit_hit_test_result_get_media_uri},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, "下载音频",
     webkit_hit_test_result_get_media_uri},
}};

void download(GSimpleAction*, GVariant* address, gpointer view) {
  if (!download_for_gesture(WEBKIT_WEB_VIEW(view), g_variant_get_string(address, nullptr)))
    g_printerr("yaofan-community: a download from the context menu was refused\n");
}

// The download entry that replaces `item`, or null when it is no download entry or has nothing
// to download.
WebKitContextMenuItem* download_item(WebKitWebView* view, WebKitContextMenuItem* item,
                                     WebKitHitTestResult* hit) {
  const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
  for (const auto& entry : kDownloadEntries) {
    if (entry.action != action) continue;
    const char* address = entry.address(hit);
    if (!address) return nullptr;
    if (g_str_has_prefix(address, "data:") && std::strlen(address) > kMaxDataAddressBytes) {
      g_printerr("yaofan-community: no download entry for a data: address of %zu bytes\n",
                 std::strlen(address));
      return nullptr;
    }
    auto gaction = adopt(g_simple_action_new("download", G_VARIANT_TYPE_STRING));
    g_signal_connect_object(gaction.get(), "activate", G_CALLBACK(download), view,
                            static_cast<GConnectFlags>(0));
    return webkit_context_menu_item_new_from_gaction(G_ACTION(gaction.get()), entry.label,
                                                     g_variant_new_string(address));
  }
  return nullptr;
}

bool is_download(WebKitContextMenuAction action) {
  for (const auto& entry : kDownloadEntries)
    if (entry.action == action) return true;
  return false;
}

bool removed(WebKitContextMenuAction action) {
  if (action == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT) return !YF_WEB_INSPECTOR;
  for (auto unwanted : kNewWindowActions)
    if (action == unwanted) return true;
  return false;
}

void open_outside(GSimpleAction*, GVariant* link, gpointer opener) {
  // Nobody else hears of a failure: the menu is gone.
  auto opened = static_cast<OpenerService*>(opener)->open_url(g_variant_get_string(link, nullptr));
  if (!opened) g_printerr("yaofan-community: %s\n", opened.error().message.c_str());
}

WebKitContextMenuItem* open_outside_item(const char* link, const char* label,
                                         OpenerService* opener) {
  auto action = adopt(g_simple_action_new("open-link-outside", G_VARIANT_TYPE_STRING));
  g_signal_connect(action.get(), "activate", G_CALLBACK(open_outside), opener);
  return webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), label,
                                                   g_variant_new_string(link));
}

gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult* hit, gpointer opener) {
  guint outside_at = G_MAXUINT;
  for (guint i = 0; i < webkit_context_menu_get_n_items(menu);) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    if (action == WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW) outside_at = i;
    if (is_download(action)) {
      WebKitContextMenuItem* replacement = download_item(view, item, hit);
      webkit_context_menu_remove(menu, item);
      if (replacement) {
        webkit_context_menu_insert(menu, replacement, static_cast<gint>(i));
        ++i;
      }
    } else if (removed(action)) {
      webkit_context_menu_remove(menu, item);
    } else {
      ++i;
    }
  }
  const char* link = webkit_hit_test_result_context_is_link(hit)
                         ? webkit_hit_test_result_get_link_uri(hit)
                         : nullptr;
  const char* label = link ? open_outside_label(link) : nullptr;
  if (opener && label && outside_at != G_MAXUINT)
    webkit_context_menu_insert(menu,
                               open_outside_item(link, label, static_cast<OpenerService*>(opener)),
                               static_cast<gint>(outside_at));
  // Separators left at either end or side by side by the removals go too.
  for (guint i = 0; i < webkit_context_menu_get_n_items(menu);) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
    const bool separator = webkit_context_menu_item_is_separator(item);
    const guint count = webkit_context_menu_get_n_items(menu);
    const bool lone = i == 0 || i + 1 == count ||
                      webkit_context_menu_item_is_separator(
                          webkit_context_menu_get_item_at_position(menu, i + 1));
    if (separator && lone)
      webkit_context_menu_remove(menu, item);
    else
      ++i;
  }
  return FALSE;  // the engine shows the menu
}

}  // namespace

void install_page_context_menu(WebKitWebView* view, OpenerService* opener) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), opener);
}

}  // namespace yf::linux_layer
