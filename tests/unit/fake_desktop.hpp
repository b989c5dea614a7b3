// Desktop services and a window with its web view that answer from plain fields and record what
// is asked of them, for testing the built-in commands without a display.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <yf/desktop.hpp>
#include <yf/platform.hpp>
#include <yf/window.hpp>

namespace yf::testing {

// Stands in for the desktop with objects that hold their state in public fields: a test sets a
// field to steer an answer, runs a command, then reads the fields to see what was asked. The
// window owns its web view and hands it out through web_view(). Menu callbacks are stored rather
// than run, so a test plays the user's choice by calling the stored one. Most calls succeed with
// fixed values; the few errors come from the inspector, the videos folder, undecodable or unknown
// images and a refused tray folder.
class FakeWebView final : public WebView {
 public:
  explicit FakeWebView(std::string label) : label_(std::move(label)) {}
  std::string_view label() const override { return label_; }
  Result<PhysicalPosition> position() const override { return PhysicalPosition{0, 24}; }
  Result<PhysicalSize> size() const override { return PhysicalSize{1200, 796}; }
  Result<void> toggle_inspector() override {
    if (!inspector_available) return Error{"the web inspector is not available in this build"};
    inspector_open = !inspector_open;
    return success();
  }
  Result<void> run_editing_command(EditingCommand command) override {
    editing.push_back(command);
    return success();
  }
  bool inspector_available = false;
  bool inspector_open = false;
  std::vector<EditingCommand> editing;

 private:
  std::string label_;
};

// Geometry of a 1200 x 820 window at scale 2 on the second of two monitors.
class FakeDesktopWindow : public NativeWindow {
 public:
  // Members are initialised in the order they are declared, so label_ copies the string before
  // view_ takes it by move. Declaring view_ first would leave label_ copying a moved-from string.
  explicit FakeDesktopWindow(std::string label) : label_(label), view_(std::move(label)) {}
  std::string_view label() const override { return label_; }
  Result<double> scale_factor() const override { return 2.0; }
  Result<PhysicalPosition> inner_position() const override { return PhysicalPosition{1940, 60}; }
  Result<PhysicalPosition> outer_position() const override { return PhysicalPosition{1920, 0}; }
  // 1200 x 820 at scale 2 gives 2400 x 1640. The frame adds 20 on the left, right and bottom and
  // 60 on top, which matches the outer size of 2440 x 1720 and the inner position at (1920 + 20, 0
  // + 60). Change these four answers together.
  Result<PhysicalSize> inner_size() const override { return PhysicalSize{2400, 1640}; }
  Result<PhysicalSize> outer_size() const override { return PhysicalSize{2440, 1720}; }
  Result<std::string> title() const override { return std::string("曜帆社区"); }
  Result<Theme> theme() const override { return Theme::dark; }
  // Only the maximized state can change, through the field or toggle_maximize(). Visible and
  // resizable are fixed at true, and other states answer false.
  Result<bool> is(WindowState state) const override {
    if (state == WindowState::maximized) return maximized;
    return state == WindowState::visible || state == WindowState::resizable;
  }
  Result<std::optional<Monitor>> current_monitor() const override {
    // The same values as the second entry of FakeDisplays::list, but a separate copy: a test that
    // edits the list does not change this answer.
    return std::optional<Monitor>(
        Monitor{"second", {1920, 0}, {3840, 2160}, {1920, 0}, {3840, 2100}, 2.0});
  }
  Result<void> toggle_maximize() override {
    maximized = !maximized;
    return success();
  }
  // An empty tree is stored like any other and also counts as an update, so menu_updates tells a
  // cleared menu from one that was never set.
  Result<void> set_menu(std::optional<MenuTree> tree, MenuActivation on_activate) override {
    menu = std::move(tree);
    menu_activation = std::move(on_activate);
    ++menu_updates;
    return success();
  }
  // Points into this window, so it must not be used after the window is destroyed.
  WebView* web_view() override { return &view_; }

  bool maximized = false;
  std::optional<MenuTree> menu;
  MenuActivation menu_activation;
  int menu_updates = 0;
  FakeWebView& fake_view() { return view_; }

 private:
  std::string label_;
  FakeWebView view_;
};

class FakeDisplays final : public Displays {
 public:
  Result<std::vector<Monitor>> monitors() const override { return list; }
  Result<std::optional<Monitor>> primary_monitor() const override {
    // No monitors is a successful answer holding an empty optional, not an error.
    if (list.empty()) return std::optional<Monitor>();
    return std::optional<Monitor>(list.front());
  }
  // Lies on the second monitor, whose left edge is at x = 1920, so the monitor under the cursor
  // differs from the primary one.
  Result<PhysicalPosition> cursor_position() const override { return PhysicalPosition{2000, 300}; }

  std::vector<Monitor> list{
      {"first", {0, 0}, {1920, 1080}, {0, 0}, {1920, 1040}, 1.0},
      {"second", {1920, 0}, {3840, 2160}, {1920, 0}, {3840, 2100}, 2.0},
  };
};

class FakeFolders final : public SystemFolders {
 public:
  // Videos is the one folder that fails, for testing how an error is passed on. Both data folders
  // share a path, and kinds not listed get a placeholder.
  Result<std::string> folder(KnownFolder which) const override {
    switch (which) {
      case KnownFolder::home:
        return std::string("/home/user");
      case KnownFolder::download:
        return std::string("/home/user/Downloads");
      case KnownFolder::config:
        return std::string("/home/user/.config");
      case KnownFolder::data:
      case KnownFolder::local_data:
        return std::string("/home/user/.local/share");
      case KnownFolder::video:
        return Error{"no videos folder is set up for this user"};
      default:
        return std::string("/somewhere");
    }
  }
  Result<std::string> working_directory() const override { return std::string("/work/dir"); }
};

// Decodes a made-up format: "IMG", width, height, then the RGBA bytes. Paths map to such bytes.
class FakeImages final : public ImageCodec {
 public:
  Result<RgbaImage> decode(std::span<const std::uint8_t> encoded) const override {
    // The length is checked first, so reading the two size bytes below cannot run past the end.
    if (encoded.size() < 5 || encoded[0] != 'I' || encoded[1] != 'M' || encoded[2] != 'G')
      return Error{"the image could not be decoded"};
    RgbaImage image{encoded[3], encoded[4], {encoded.begin() + 5, encoded.end()}};
    // The pixel bytes must fit the size exactly: "IMG", 1, 1 and four more bytes decode to one
    // pixel, while three or five more are an error. Each side comes from a single byte, so it is
    // at most 255.
    if (image.rgba.size() != std::size_t{image.width} * image.height * 4)
      return Error{"the image could not be decoded"};
    return image;
  }
  // A path missing from the map acts as an unreadable file. A known path goes through decode(), so
  // badly formed bytes fail there too.
  Result<RgbaImage> decode_file(const std::string& path) const override {
    auto found = files.find(path);
    if (found == files.end()) return Error{"cannot read the image file " + path};
    return decode(found->second);
  }
  std::map<std::string, std::vector<std::uint8_t>> files;
};

class FakeContextMenus final : public ContextMenus {
 public:
  Result<void> popup(const MenuTree& menu, Window& window, std::optional<PhysicalPosition> position,
                     MenuActivation on_activate) override {
    // Keeps copies of the menu and the window's label, not a reference to the window, so the
    // record can be read after the window is gone. Each popup adds an entry, but last_activation
    // holds only the latest callback.
    shown.push_back({menu, std::string(window.label()), position});
    last_activation = std::move(on_activate);
    return success();
  }
  struct Shown {
    MenuTree menu;
    std::string window;
    std::optional<PhysicalPosition> position;
  };
  std::vector<Shown> shown;
  MenuActivation last_activation;
};

// What a fake tray icon was told, kept after it is destroyed.
struct FakeTrayRecord {
  std::string id;
  bool alive = true;
  std::optional<RgbaImage> icon;
  std::optional<MenuTree> menu;
  MenuActivation menu_activation;
  // Empty means either never set or cleared again; the record does not tell these apart.
  std::optional<std::string> tooltip, title, temp_dir;
  // These start values are what a test sees when no call was made, so a test of a setter should
  // pass the opposite value.
  bool visible = true, as_template = false, menu_on_left_click = true;
};

class FakeTrayIcons final : public TrayIcons {
 public:
  class Icon final : public PageTrayIcon {
   public:
    explicit Icon(std::shared_ptr<FakeTrayRecord> record) : record_(std::move(record)) {}
    // The record is shared with FakeTrayIcons::created, so a test can still see here that the icon
    // was destroyed and what it was last told.
    ~Icon() override { record_->alive = false; }
    Result<void> set_icon(std::optional<RgbaImage> icon) override {
      record_->icon = std::move(icon);
      return success();
    }
    Result<void> set_menu(std::optional<MenuTree> menu, MenuActivation on_activate) override {
      record_->menu = std::move(menu);
      record_->menu_activation = std::move(on_activate);
      return success();
    }
    Result<void> set_tooltip(std::optional<std::string> text) override {
      record_->tooltip = std::move(text);
      return success();
    }
    Result<void> set_title(std::optional<std::string> text) override {
      record_->title = std::move(text);
      return success();
    }
    Result<void> set_visible(bool visible) override {
      record_->visible = visible;
      return success();
    }
    Result<void> set_temp_dir_path(std::optional<std::string> path) override {
      if (path && path->front() != '/') return Error{"the icon folder must be absolute"};
      record_->temp_dir = std::move(path);
      return success();
    }
    Result<void> set_icon_as_template(bool as_template) override {
      record_->as_template = as_template;
      return success();
    }
    Result<void> set_show_menu_on_left_click(bool enabled) override {
      record_->menu_on_left_click = enabled;
      return success();
    }

   private:
    std::shared_ptr<FakeTrayRecord> record_;
  };

  // The caller owns the icon, while the list keeps only its record. Ids are not compared: creating
  // the same id twice gives two records, in the order of the calls.
  Result<std::unique_ptr<PageTrayIcon>> create(const std::string& id) override {
    auto record = std::make_shared<FakeTrayRecord>();
    record->id = id;
    created.push_back(record);
    return std::unique_ptr<PageTrayIcon>(std::make_unique<Icon>(record));
  }
  std::vector<std::shared_ptr<FakeTrayRecord>> created;
};

}  // namespace yf::testing
