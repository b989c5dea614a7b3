/*
 * Keeps cancelled downloads referenced until the engine reports their end, then deletes their
 * files. cancel() adds an entry to endings_, and on_finished removes it when the signal arrives
 * through the main loop. wait() runs that loop for a bounded time; what is still held after it, or
 * at destruction, is treated as stuck and cleaned up without the engine.
 */
#include "page/ending_downloads.hpp"

#include <glib/gstdio.h>

#include <cstdio>
#include <utility>

namespace yf::linux_layer {
namespace {

constexpr char kTemporaryPrefix[] = ".goutputstream-";
// The engine writes a download's data beside its destination under this suffix and renames it
// when complete.
constexpr char kIntermediateSuffix[] = ".wkdownload";

}  // namespace

// Gives bare names without the folder; an empty or unreadable folder gives an empty set.
std::set<std::string> engine_temporaries(const std::string& folder) {
  std::set<std::string> names;
  GDir* dir = folder.empty() ? nullptr : g_dir_open(folder.c_str(), 0, nullptr);
  if (!dir) return names;
  while (const char* name = g_dir_read_name(dir))
    if (g_str_has_prefix(name, kTemporaryPrefix)) names.insert(name);
  g_dir_close(dir);
  return names;
}

EndingDownloads::~EndingDownloads() {
  for (auto& [download, ending] : endings_) {
    // Cut before the entries go, so that a late "finished" cannot reach a destroyed object.
    ending.handlers.disconnect_all();
    remove_files(ending, /*stuck=*/true);
  }
}

void EndingDownloads::cancel(WebKitDownload* download, WebKitWebContext* context,
                             std::string folder, std::string partial,
                             std::set<std::string> earlier_temporaries) {
  Ending& ending = endings_[download];
  ending.download = adopt(WEBKIT_DOWNLOAD(g_object_ref(download)));
  ending.context = adopt(WEBKIT_WEB_CONTEXT(g_object_ref(context)));
  ending.folder = std::move(folder);
  ending.partial = std::move(partial);
  ending.earlier_temporaries = std::move(earlier_temporaries);
  // "finished" comes last, after "failed" (here: cancelled), once the engine is done with it.
  ending.handlers.connect(download, "finished", G_CALLBACK(on_finished), this);
  // Comes last, when the entry is complete and the handler connected, because on_finished reads
  // the entry and erases it.
  webkit_download_cancel(download);
}

void EndingDownloads::wait(std::chrono::milliseconds bound) {
  if (endings_.empty()) return;
  bool expired = false;
  // Besides setting the flag, the timer wakes the blocking loop iteration below, which could
  // otherwise sleep past the bound.
  const guint timer = g_timeout_add(
      static_cast<guint>(bound.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  while (!endings_.empty() && !expired) g_main_context_iteration(nullptr, TRUE);
  // A timer that fired has removed itself; one that has not must go now, since it points at the
  // local `expired`.
  if (!expired) g_source_remove(timer);
  if (endings_.empty()) return;
  std::fprintf(stderr,
               "the engine did not end %zu cancelled download(s) within %lld ms: their files are "
               "removed\n",
               endings_.size(), static_cast<long long>(bound.count()));
  for (auto& [download, ending] : endings_) {
    ending.handlers.disconnect_all();
    remove_files(ending, /*stuck=*/true);
  }
  endings_.clear();
}

void EndingDownloads::on_finished(WebKitDownload* download, gpointer self) {
  auto* downloads = static_cast<EndingDownloads*>(self);
  auto found = downloads->endings_.find(download);
  if (found == downloads->endings_.end()) return;
  // The engine has handled the cancel, so its temporary files are left to it.
  remove_files(found->second, /*stuck=*/false);
  found->second.handlers.disconnect_all();
  downloads->endings_.erase(found);
}

void EndingDownloads::remove_files(const Ending& ending, bool stuck) {
  if (!ending.partial.empty()) {
    // Results are ignored: either file may already be gone.
    g_unlink(ending.partial.c_str());
    g_unlink((ending.partial + kIntermediateSuffix).c_str());
  }
  if (!stuck) return;
  // If A was there earlier and the folder now holds A and B, only B is deleted.
  for (const std::string& name : engine_temporaries(ending.folder))
    if (!ending.earlier_temporaries.contains(name)) g_unlink((ending.folder + "/" + name).c_str());
}

}  // namespace yf::linux_layer
