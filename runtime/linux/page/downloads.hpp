// The downloads of every web view of one web context: only those that a user's gesture started
// (each other one is refused and logged), written to the Downloads folder under a partial name
// and given a safe name of their own when complete, shown by a slim bar in the window while they
// run, and announced by a desktop notice when they end.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include <yf/facility_services.hpp>

#include "desktop/notifications.hpp"
#include "page/ending_downloads.hpp"
#include "support/gobject_ptr.hpp"
#include "support/signal_connection.hpp"

namespace yf::linux_layer {

// What downloads need of the platform; each may be null (no notices, nothing to reveal with,
// nothing that outlives the window: the downloads running then are cancelled and their files
// removed at once).
struct DownloadServices {
  DesktopNotifications* notices = nullptr;
  OpenerService* opener = nullptr;
  EndingDownloads* ending = nullptr;
};

class Downloads {
 public:
  // `context` must outlive this; the services outlive it.
  Downloads(WebKitWebContext* context, DownloadServices services);
  // Cancels the downloads still running; their partial files go (once the engine has handled the
  // cancel, when the services have somewhere to wait for that).
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  // The bar to put in the window; hidden while nothing downloads.
  GtkWidget* progress_bar() const { return bar_.get(); }

 private:
  struct Transfer {
    GObjectPtr<WebKitDownload> download;
    std::string name;  // cleaned
    std::string folder;
    std::string partial;                        // empty until the destination is set
    std::set<std::string> earlier_temporaries;  // the engine's, in the folder before `partial`
    std::optional<std::string> failure;
    SignalConnections handlers;  // of the download, to this object
  };

  static void on_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer self);
  static void on_failed(WebKitDownload* download, GError* error, gpointer self);
  static void on_finished(WebKitDownload* download, gpointer self);
  static void on_progress(GObject*, GParamSpec*, gpointer self);

  void fail(Transfer& transfer, std::string reason, const std::string& detail);
  void complete(Transfer& transfer);
  void update_bar();

  WebKitWebContext* context_;
  DownloadServices services_;
  GObjectPtr<GtkWidget> bar_;
  std::map<WebKitDownload*, Transfer> transfers_;
  SignalConnection started_;
};

}  // namespace yf::linux_layer
