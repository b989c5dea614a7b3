// What the dialog, notification and opener facilities need from the operating system. Each
// platform layer implements them; answers come back on the event-loop thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <yf/result.hpp>

namespace yf {

struct MessageBox {
  std::string title;
  std::string message;
  enum class Kind { info, warning, error } kind = Kind::info;
  bool with_cancel = false;  // OK and Cancel instead of OK alone
  std::string ok_label;      // empty: the toolkit's own text
  std::string cancel_label;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot, e.g. "png"
};

struct FilePicker {
  enum class Mode { open, save } mode = Mode::open;
  std::string title;
  std::string default_path;  // a folder, or for saving a suggested file path
  std::vector<FileFilter> filters;
  bool multiple = false;   // open only
  bool directory = false;  // open only: pick folders
};

class DialogService {
 public:
  virtual ~DialogService() = default;
  // Shows the box without blocking; `done` gets true for OK, false for Cancel or closing.
  virtual void show_message(const MessageBox& box, std::function<void(bool ok)> done) = 0;
  // `done` gets the chosen paths, or nothing when the user cancelled.
  virtual void pick_files(
      const FilePicker& picker,
      std::function<void(Result<std::optional<std::vector<std::string>>>)> done) = 0;
};

struct DesktopNotification {
  std::string title;
  std::string body;
  std::string icon;  // a themed icon name or a file path; empty: the application's icon
  std::vector<std::pair<std::string, std::string>> actions;  // id, label
};

class NotificationService {
 public:
  virtual ~NotificationService() = default;
  // Whether a notification server is reachable.
  virtual bool available() = 0;
  // Whether several notifications can show at once; where not, batches are refused.
  virtual bool shows_several() const { return true; }
  // Shows it; answers the server's id for it.
  virtual Result<std::uint32_t> show(const DesktopNotification& notification) = 0;
  virtual Result<void> close(std::uint32_t server_id) = 0;
  // Called when the server reports an action or that a notification of ours was closed.
  struct Observer {
    std::function<void(std::uint32_t server_id, std::string action)> on_action;
    std::function<void(std::uint32_t server_id)> on_closed;
  };
  virtual void observe(Observer observer) = 0;
};

class OpenerService {
 public:
  virtual ~OpenerService() = default;
  // Opens the URL with the system's default handler for its scheme.
  virtual Result<void> open_url(const std::string& url) = 0;
  // Shows the file selected in the file manager, or opens its folder where no file manager
  // offers that.
  virtual Result<void> reveal(const std::string& path) = 0;
};

}  // namespace yf
