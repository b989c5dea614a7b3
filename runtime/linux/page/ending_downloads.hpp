// Downloads that were cancelled because their window went. The engine's network process removes
// its own files of a download (the data written so far, and the temporary file behind the
// destination) only once it has handled the cancel; a client that ended first would leave them
// in the Downloads folder. The platform keeps them here until the engine has reported each one's
// end, for a bounded time at exit, and then removes whatever is still there.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <map>
#include <set>
#include <string>

#include "support/gobject_ptr.hpp"
#include "support/signal_connection.hpp"

namespace yf::linux_layer {

// How long the client waits at exit for the engine to handle the cancels: a network process that
// is busy writing answers in milliseconds; one that does not answer within this is stuck.
inline constexpr std::chrono::milliseconds kDownloadCancelWait{2000};

class EndingDownloads {
 public:
  EndingDownloads() = default;
  // Removes what the downloads still held left; waits for none.
  ~EndingDownloads();
  EndingDownloads(const EndingDownloads&) = delete;
  EndingDownloads& operator=(const EndingDownloads&) = delete;

  // Cancels `download`, which writes to `partial` in `folder` (either may be empty while the
  // download has no destination yet), and keeps it and its web context until the engine reports
  // its end. `earlier_temporaries` are the engine's temporary files that were in the folder
  // before the download was given its destination: the others are the download's.
  void cancel(WebKitDownload* download, WebKitWebContext* context, std::string folder,
              std::string partial, std::set<std::string> earlier_temporaries);

  // Runs the main loop until the engine has reported the end of every cancelled download, for at
  // most `bound`; removes what is left of those it has not.
  void wait(std::chrono::milliseconds bound = kDownloadCancelWait);

 private:
  struct Ending {
    GObjectPtr<WebKitDownload> download;
    GObjectPtr<WebKitWebContext> context;  // keeps the network process of the download
    std::string folder;
    std::string partial;
    std::set<std::string> earlier_temporaries;
    SignalConnections handlers;
  };

  static void on_finished(WebKitDownload* download, gpointer self);
  // The download's files, and (`stuck`: the engine never handled the cancel) the engine's
  // temporary files that appeared in its folder since it got its destination.
  static void remove_files(const Ending& ending, bool stuck);

  std::map<WebKitDownload*, Ending> endings_;
};

// The names of the temporary files that the engine's file writer makes in `folder` (GIO's
// ".goutputstream-XXXXXX"), which a download leaves when its writer never closes.
std::set<std::string> engine_temporaries(const std::string& folder);

}  // namespace yf::linux_layer
