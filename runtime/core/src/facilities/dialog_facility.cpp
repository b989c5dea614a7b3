// The dialog facility: a message box and the native open and save pickers.
#include <yf/bounded_text.hpp>
#include <yf/facility.hpp>
#include <yf/page_scripts.hpp>
#include <yf/platform.hpp>

#include "json_args.hpp"

namespace yf {
namespace {

using facilities::optional_bool;
using facilities::optional_string;
using facilities::required_string;

// Only "message" is required. Left out or null, the others default to an empty title and labels,
// kind "info" and buttons "ok"; a value of the wrong type or an unknown word is an error, not a
// default.
Result<MessageBox> read_message_box(const Json& args) {
  MessageBox box;
  auto message = required_string(args, "message");
  if (!message) return message.error();
  // A box shows what a person can read; laying out megabytes would hold the window for long.
  box.message = bounded_text(*message, kMessageTextBounds);
  // The positions in texts follow kKeys: 0 title, 1 kind, 2 buttons, 3 ok_label, 4 cancel_label.
  // The fixed indices below depend on that order, so a new key belongs at the end.
  std::optional<std::string> texts[5];
  constexpr std::string_view kKeys[5] = {"title", "kind", "buttons", "ok_label", "cancel_label"};
  for (std::size_t i = 0; i < 5; ++i) {
    auto text = optional_string(args, kKeys[i]);
    if (!text) return text.error();
    texts[i] = std::move(*text);
  }
  // Only the texts that are displayed are bounded. Kind and buttons are compared with fixed words,
  // so an overlong value is simply refused.
  for (std::size_t i : {0, 3, 4})
    if (texts[i]) texts[i] = bounded_text(*texts[i], kLabelTextBounds);
  box.title = texts[0].value_or("");
  const std::string kind = texts[1].value_or("info");
  if (kind == "info") {
    box.kind = MessageBox::Kind::info;
  } else if (kind == "warning") {
    box.kind = MessageBox::Kind::warning;
  } else if (kind == "error") {
    box.kind = MessageBox::Kind::error;
  } else {
    return Error{"argument 'kind' must be \"info\", \"warning\" or \"error\""};
  }
  const std::string buttons = texts[2].value_or("ok");
  if (buttons != "ok" && buttons != "ok_cancel")
    return Error{"argument 'buttons' must be \"ok\" or \"ok_cancel\""};
  box.with_cancel = buttons == "ok_cancel";
  box.ok_label = texts[3].value_or("");
  box.cancel_label = texts[4].value_or("");
  return box;
}

// A missing or null list means no filters. One malformed entry rejects the whole call, so a picker
// is never shown with part of the filters.
Result<std::vector<FileFilter>> read_filters(const Json& args) {
  auto value = facilities::member(args, "filters", false);
  if (!value) return value.error();
  std::vector<FileFilter> filters;
  if (!*value) return filters;
  const Error bad{"argument 'filters' must be a list of { name, extensions: [text] }"};
  if (!(*value)->is_array()) return bad;
  for (const Json& f : **value) {
    // The order of the tests matters: contains comes before the lookup because a const Json cannot
    // add a missing key.
    if (!f.is_object() || !f.contains("name") || !f["name"].is_string() ||
        !f.contains("extensions") || !f["extensions"].is_array())
      return bad;
    FileFilter filter{f["name"].get<std::string>(), {}};
    for (const Json& e : f["extensions"]) {
      if (!e.is_string()) return bad;
      filter.extensions.push_back(e.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

Result<FilePicker> read_picker(const Json& args, FilePicker::Mode mode) {
  FilePicker picker;
  picker.mode = mode;
  auto title = optional_string(args, "title");
  if (!title) return title.error();
  auto default_path = optional_string(args, "default_path");
  if (!default_path) return default_path.error();
  auto filters = read_filters(args);
  if (!filters) return filters.error();
  picker.title = title->value_or("");
  picker.default_path = default_path->value_or("");
  picker.filters = std::move(*filters);
  // Only the open picker has these two switches. For a save they are not read at all, so even a
  // value of the wrong type goes unnoticed there.
  if (mode == FilePicker::Mode::open) {
    auto multiple = optional_bool(args, "multiple", false);
    if (!multiple) return multiple.error();
    auto directory = optional_bool(args, "directory", false);
    if (!directory) return directory.error();
    picker.multiple = *multiple;
    picker.directory = *directory;
  }
  return picker;
}

// When this returns null the reply has already been sent, so the caller must return without
// replying again.
DialogService* dialogs(CommandContext& context, Reply& reply) {
  DialogService* service = context.platform.dialogs();
  if (!service) reply(Error{"dialogs are not supported on this platform"});
  return service;
}

// Holds no state: the handlers take what they need from the context and the arguments, and capture
// nothing of the facility itself.
class DialogFacility final : public Facility {
 public:
  std::string_view id() const override { return "dialog"; }

  Result<void> register_with(FacilityRegistration& registration) override {
    registration.page_scripts.push_back(scripts::kDialog);
    auto& commands = registration.commands;
    if (auto added = commands.add("dialog|message", show_message); !added) return added;
    if (auto added = commands.add("dialog|open", pick(FilePicker::Mode::open)); !added)
      return added;
    return commands.add("dialog|save", pick(FilePicker::Mode::save));
  }

  Result<FacilityStart> init(App&, Platform&) override { return FacilityStart::proceed; }

 private:
  static void show_message(CommandContext& context, const Json& args, Reply reply) {
    auto box = read_message_box(args);
    if (!box) return reply(box.error());
    // The arguments are checked before the service is asked for, so a bad call gets the argument
    // error even where dialogs are missing. The callback holds its own copy of the reply and
    // answers true or false whenever the service calls it.
    if (DialogService* service = dialogs(context, reply))
      service->show_message(*box, [reply](bool ok) { reply(Json(ok)); });
  }

  // Makes one handler for both pickers; the captured mode decides which arguments read_picker
  // looks at.
  static CommandHandler pick(FilePicker::Mode mode) {
    return [mode](CommandContext& context, const Json& args, Reply reply) {
      auto picker = read_picker(args, mode);
      if (!picker) return reply(picker.error());
      DialogService* service = dialogs(context, reply);
      if (!service) return;
      // Copied out because the picker is a local that may be gone when the callback runs.
      const bool multiple = picker->multiple;
      // The answer takes one of four shapes: an error, null when nothing was chosen, a list with
      // "multiple", or else a single value.
      service->pick_files(*picker, [reply, multiple](auto chosen) {
        if (!chosen) return reply(chosen.error());
        if (!*chosen || (*chosen)->empty()) return reply(Json(nullptr));
        // With "multiple" a page gets a list even for one chosen file, so the shape depends on
        // what it asked for and not on what was picked.
        if (multiple) return reply(Json(**chosen));
        reply(Json((*chosen)->front()));
      });
    };
  }
};

}  // namespace

std::unique_ptr<Facility> dialog_facility() {
  return std::make_unique<DialogFacility>();
}

}  // namespace yf
