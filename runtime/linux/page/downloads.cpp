/*
 * Follows each download of a web context through the engine's signals, from its start to its
 * notice. on_started drops those that no gesture claims and gives the others an entry in
 * transfers_; on_decide_destination fills in the name, folder and partial file; on_failed only
 * records a reason. An entry ends in on_finished, which takes it out of the map and then either
 * publishes the partial file or deletes it and reports the failure. The bar is computed afresh
 * from transfers_ when an entry comes, goes or progresses.
 */
#include "page/downloads.hpp"

#include <glib/gstdio.h>

#include <cstdio>

#include <yf/download_name.hpp>

#include "desktop/download_folder.hpp"
#include "page/gestures.hpp"

namespace yf::linux_layer {
namespace {

// Addresses in the log are cut: a data: address can be megabytes long.
constexpr int kLoggedAddressLength = 200;
constexpr char kRevealAction[] = "reveal";
constexpr char kBarStyle[] = "progressbar trough, progressbar progress { min-height: 3px; }";

// Null becomes "", so callers can print or search the result without a test.
const char* download_uri(WebKitDownload* download) {
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  return uri ? uri : "";
}

// What the download is called before cleaning: the engine makes a data: address's name from its
// text ("png;base64,iVBORw0KGgo…"), which is no name; a name the page gave it stays.
std::string name_for(WebKitDownload* download, std::string_view suggested) {
  // One look: the engine makes the address's text anew, freeing the last, each time it is asked.
  const std::string_view address = download_uri(download);
  // The first 32 bytes decide: "png;base64,iVBORw0KGgo…" occurs in its own address and is
  // replaced, while "chart.png" normally does not and is kept.
  if (!address.starts_with("data:") || suggested.empty() ||
      address.find(suggested.substr(0, 32)) == std::string_view::npos)
    return std::string(suggested);
  return data_download_name(address);
}

// Whether a user's gesture on the download's view asked for it; uses the gesture up.
bool started_by_gesture(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  // A download without a view, or whose view has no ledger, counts as started by no gesture.
  GestureLedger* ledger = view ? gesture_ledger(view) : nullptr;
  return ledger && ledger->claim(download_uri(download));
}

// The engine reports a connection that the server closes early as a finished download.
bool cut_short(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  const guint64 announced = response ? webkit_uri_response_get_content_length(response) : 0;
  // With 1000 bytes announced, an end at 600 is cut short; an unknown length reads as 0 and is not
  // judged.
  return announced > 0 && webkit_download_get_received_data_length(download) < announced;
}

std::string failure_reason(const GError* error) {
  if (error->domain == WEBKIT_DOWNLOAD_ERROR) {
    switch (error->code) {
      case WEBKIT_DOWNLOAD_ERROR_NETWORK:
        return "网络连接中断";
      case WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER:
        return "已取消";
      case WEBKIT_DOWNLOAD_ERROR_DESTINATION:
        return "无法写入下载文件夹";
      default:
        break;
    }
  }
  // Errors of other domains land here too: their codes mean nothing to the switch above.
  return "下载出错";
}

GObjectPtr<GtkWidget> new_bar() {
  GtkWidget* bar = gtk_progress_bar_new();
  // Turns the new widget's floating reference into an owned one, so the bar does not depend on the
  // container it is put in.
  g_object_ref_sink(bar);
  auto style = adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(style.get(), kBarStyle, -1, nullptr);
  // Attached to this widget's own context, so other progress bars keep the theme's height; the
  // application priority outranks the theme.
  gtk_style_context_add_provider(gtk_widget_get_style_context(bar), GTK_STYLE_PROVIDER(style.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_widget_set_no_show_all(bar, TRUE);  // shown while something downloads
  return GObjectPtr<GtkWidget>(bar);
}

}  // namespace

// started_ is the last member: the signal is connected only once the bar and the map exist.
Downloads::Downloads(WebKitWebContext* context, DownloadServices services)
    : context_(context),
      services_(services),
      bar_(new_bar()),
      started_(context_, "download-started", G_CALLBACK(on_started), this) {}

Downloads::~Downloads() {
  // Comes first, so that no new entry can join transfers_ while the loop walks it.
  started_.disconnect();
  for (auto& [download, transfer] : transfers_) {
    transfer.handlers.disconnect_all();  // cancelling emits "failed" and "finished"
    if (services_.ending) {
      // Hands over the files as well as the download; the entry's own reference lasts until
      // transfers_ is destroyed, after cancel() has taken another.
      services_.ending->cancel(download, context_, std::move(transfer.folder),
                               std::move(transfer.partial),
                               std::move(transfer.earlier_temporaries));
      continue;
    }
    webkit_download_cancel(download);
    if (!transfer.partial.empty()) g_unlink(transfer.partial.c_str());
  }
}

void Downloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  auto* downloads = static_cast<Downloads*>(self);
  if (!started_by_gesture(download)) {
    std::fprintf(stderr, "refused a download that no user's gesture started: %.*s\n",
                 kLoggedAddressLength, download_uri(download));
    webkit_download_cancel(download);
    return;
  }
  Transfer& transfer = downloads->transfers_[download];
  // The map is keyed by the bare pointer; this reference keeps that address from being reused
  // while the entry stands.
  transfer.download = adopt(WEBKIT_DOWNLOAD(g_object_ref(download)));
  transfer.handlers.connect(download, "decide-destination", G_CALLBACK(on_decide_destination),
                            self);
  transfer.handlers.connect(download, "failed", G_CALLBACK(on_failed), self);
  transfer.handlers.connect(download, "finished", G_CALLBACK(on_finished), self);
  transfer.handlers.connect(download, "notify::estimated-progress", G_CALLBACK(on_progress), self);
  downloads->update_bar();
}

gboolean Downloads::on_decide_destination(WebKitDownload* download, gchar* suggested,
                                          gpointer self) {
  auto* downloads = static_cast<Downloads*>(self);
  auto found = downloads->transfers_.find(download);
  if (found == downloads->transfers_.end()) return TRUE;
  Transfer& transfer = found->second;
  transfer.name = clean_download_name(name_for(download, suggested ? suggested : ""));
  auto folder = downloads_folder();
  // An error of either step ends up in `partial`, so the one test below covers a missing folder
  // and a file that could not be made.
  auto partial = folder ? create_partial_file(*folder, transfer.name) : Result<std::string>(folder);
  if (!partial) {
    // Set before the cancel, whose "failed" signal would otherwise make on_failed record "已取消";
    // on_failed keeps a reason that is already there.
    transfer.failure = "无法写入下载文件夹";
    std::fprintf(stderr, "download of %s not saved: %s\n", transfer.name.c_str(),
                 partial.error().message.c_str());
    webkit_download_cancel(download);
    return TRUE;
  }
  transfer.folder = *folder;
  transfer.partial = *partial;
  // Listed before the destination is set: a temporary file that shows up later can then be told
  // from those already in the folder.
  transfer.earlier_temporaries = engine_temporaries(transfer.folder);
  // The partial file is the download's own, made empty for it just now.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, transfer.partial.c_str());
  return TRUE;
}

void Downloads::on_failed(WebKitDownload* download, GError* error, gpointer self) {
  auto* downloads = static_cast<Downloads*>(self);
  auto found = downloads->transfers_.find(download);
  if (found == downloads->transfers_.end() || found->second.failure) return;
  found->second.failure = failure_reason(error);
  std::fprintf(stderr, "download of %.*s failed: %s\n", kLoggedAddressLength,
               download_uri(download), error->message);
}

// Emitted last, after "failed" too.
void Downloads::on_finished(WebKitDownload* download, gpointer self) {
  auto* downloads = static_cast<Downloads*>(self);
  auto found = downloads->transfers_.find(download);
  if (found == downloads->transfers_.end()) return;
  // Moved out of the map, so that update_bar no longer counts it, while the local still holds a
  // reference to the download until this function returns.
  Transfer transfer = std::move(found->second);
  transfer.handlers.disconnect_all();
  downloads->transfers_.erase(found);
  // Only an end without a recorded failure is measured, so an earlier reason is not replaced.
  if (!transfer.failure && cut_short(download)) {
    transfer.failure = "网络连接中断";
    std::fprintf(stderr, "download of %.*s ended before its announced length\n",
                 kLoggedAddressLength, download_uri(download));
  }
  if (transfer.failure) {
    if (!transfer.partial.empty()) g_unlink(transfer.partial.c_str());
    downloads->fail(transfer, *transfer.failure, {});
  } else {
    downloads->complete(transfer);
  }
  downloads->update_bar();
}

void Downloads::on_progress(GObject*, GParamSpec*, gpointer self) {
  static_cast<Downloads*>(self)->update_bar();
}

void Downloads::complete(Transfer& transfer) {
  auto path = publish_download(transfer.partial, transfer.folder, transfer.name);
  if (!path) {
    // on_finished deletes the partial file only for failures it knows of; one that arises while
    // publishing is cleaned up here.
    g_unlink(transfer.partial.c_str());
    return fail(transfer, "无法保存到下载文件夹", path.error().message);
  }
  if (!services_.notices) return;
  GCharPtr shown_name(g_path_get_basename(path->c_str()));
  // The user may click the notice after this object is gone, so the callback holds the opener and
  // a copy of the path, not `this`.
  OpenerService* opener = services_.opener;
  services_.notices->announce(
      {"下载完成", shown_name.get(), "folder-download", {{kRevealAction, "在文件夹中显示"}}},
      [opener, path = *path](const std::string& action) {
        if (action != kRevealAction || !opener) return;
        if (auto shown = opener->reveal(path); !shown)
          std::fprintf(stderr, "cannot show %s: %s\n", path.c_str(), shown.error().message.c_str());
      });
}

// `reason` is for the user and `detail` for the log; on_finished passes no detail because its
// failures were logged where they were found.
void Downloads::fail(Transfer& transfer, std::string reason, const std::string& detail) {
  if (!detail.empty()) std::fprintf(stderr, "download failed: %s\n", detail.c_str());
  if (!services_.notices) return;
  // The name is still empty when a download fails before its destination was asked for.
  const std::string name = transfer.name.empty() ? std::string(kUnnamedDownload) : transfer.name;
  services_.notices->announce({"下载失败", name + "：" + reason, "dialog-error", {}}, nullptr);
}

void Downloads::update_bar() {
  GtkWidget* bar = bar_.get();
  if (transfers_.empty()) {
    gtk_widget_hide(bar);
    return;
  }
  double progress = 0;
  for (const auto& [download, transfer] : transfers_)
    progress += webkit_download_get_estimated_progress(download);
  // The mean of the fractions: downloads at 0.5 and 1.0 show 0.75. The early return above keeps
  // the divisor from being zero.
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), progress / transfers_.size());
  // The map is ordered by pointer, so among several downloads this is not necessarily the oldest.
  const auto& first = transfers_.begin()->second;
  const std::string tip = "正在下载 " + (first.name.empty() ? std::string("…") : first.name);
  gtk_widget_set_tooltip_text(bar, tip.c_str());
  gtk_widget_show(bar);
}

}  // namespace yf::linux_layer
