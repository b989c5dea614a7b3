/*
 * Builds GTK message boxes and native file pickers that do not block: each call shows its dialog
 * and returns, and the answer comes later from the main loop through the "response" signal. The
 * caller's callback travels in a heap-allocated `Pending` that the signal connection owns. Both
 * response handlers keep the same order: move the callback out, let the dialog go, then run the
 * callback, which may therefore open another dialog at once. Both kinds of dialog get their parent
 * from dialog_parent().
 */
#include "desktop/dialogs.hpp"

#include <gtk/gtk.h>

#include <memory>

#include "support/gobject_ptr.hpp"

namespace yf::linux_layer {
namespace {

// The window the dialog belongs to: the active one, else any visible one of ours. Never another
// dialog: a box asked for by one page must not become a modal child of another page's box.
GtkWindow* dialog_parent() {
  // Stays null when no window of ours qualifies; the dialog then has no parent.
  GtkWindow* visible = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    // The type test drops popups such as menus and tooltips, which are also in GTK's list of
    // toplevels.
    if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL || GTK_IS_DIALOG(window) ||
        !gtk_widget_get_visible(GTK_WIDGET(window)))
      continue;
    if (gtk_window_is_active(window)) {
      visible = window;
      break;
    }
    // Only the first visible window is kept as the fallback, and the search goes on: with A
    // visible and B active, A is noted first and B then replaces it.
    if (!visible) visible = window;
  }
  // Frees the list alone; the windows in it are borrowed.
  g_list_free(toplevels);
  return visible;
}

GtkMessageType message_type(MessageBox::Kind kind) {
  switch (kind) {
    case MessageBox::Kind::warning:
      return GTK_MESSAGE_WARNING;
    case MessageBox::Kind::error:
      return GTK_MESSAGE_ERROR;
    case MessageBox::Kind::info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

// A modal box holds GTK's grab of its window group, and only the latest grab gets input: a box
// shown earlier would ignore its keys and clicks until the later one closed. The box that the
// user activates takes the grab again, so each open box answers while the window stays blocked.
gboolean take_grab_on_focus(GtkWidget* box, GdkEvent*, gpointer) {
  // gtk_grab_add does nothing for a widget that already holds a grab, even one buried under a
  // later box's. Removing it first puts this box back on top.
  if (gtk_widget_has_grab(box)) gtk_grab_remove(box);
  gtk_grab_add(box);
  // GTK's own focus handling still has to see the event.
  return GDK_EVENT_PROPAGATE;
}

// Owned by the signal connection; freed when the dialog or picker goes away.
template <typename Done>
struct Pending {
  Done done;
  static void free(gpointer data, GClosure*) {
    // The temporary unique_ptr deletes the object at the end of this statement.
    std::unique_ptr<Pending>(static_cast<Pending*>(data));
  }
};

}  // namespace

void GtkDialogs::show_message(const MessageBox& box, std::function<void(bool ok)> done) {
  GtkWindow* parent = dialog_parent();
  // The "%s" keeps a percent sign in the message from being read as a format. No stock buttons are
  // asked for, because the labels may come from the box.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      message_type(box.kind), GTK_BUTTONS_NONE, "%s", box.message.c_str());
  if (box.with_cancel)
    gtk_dialog_add_button(GTK_DIALOG(dialog),
                          box.cancel_label.empty() ? "取消" : box.cancel_label.c_str(),
                          GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), box.ok_label.empty() ? "确定" : box.ok_label.c_str(),
                        GTK_RESPONSE_OK);
  // Enter answers OK unless the focus is on another button.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  // Falls back to the parent's title, which may itself be null; the title is then left unset.
  const char* title = !box.title.empty() ? box.title.c_str()
                      : parent           ? gtk_window_get_title(parent)
                                         : nullptr;
  if (title) gtk_window_set_title(GTK_WINDOW(dialog), title);

  using Call = Pending<std::function<void(bool)>>;
  auto call = std::make_unique<Call>(Call{std::move(done)});
  g_signal_connect_data(dialog, "response",
                        G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
                          auto* pending = static_cast<Call*>(data);
                          // `pending` must not be used once the dialog is destroyed, so the
                          // callback is taken out of it first.
                          auto finished = std::exchange(pending->done, nullptr);
                          gtk_widget_destroy(GTK_WIDGET(self));  // frees `pending`
                          // Cancel, Escape and the window's close button all arrive as false,
                          // since none of them responds with GTK_RESPONSE_OK.
                          if (finished) finished(response == GTK_RESPONSE_OK);
                        }),
                        call.release(), &Call::free, GConnectFlags{});
  g_signal_connect(dialog, "focus-in-event", G_CALLBACK(take_grab_on_focus), nullptr);
  gtk_widget_show(dialog);
}

void GtkDialogs::pick_files(
    const FilePicker& picker,
    std::function<void(Result<std::optional<std::vector<std::string>>>)> done) {
  const bool save = picker.mode == FilePicker::Mode::save;
  // Save mode wins over `directory`, which counts only when opening.
  const GtkFileChooserAction action = save               ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : picker.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                         : GTK_FILE_CHOOSER_ACTION_OPEN;
  // The reference returned here is kept alive by no widget; the response handler drops it.
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(picker.title.empty() ? nullptr : picker.title.c_str(),
                                  dialog_parent(), action, save ? "保存" : "打开", "取消");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_select_multiple(chooser, !save && picker.multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (!picker.default_path.empty()) {
    // When saving, a path that is not an existing folder is split: "/home/u/a.pdf" opens "/home/u"
    // and proposes "a.pdf", which need not exist yet. In the other cases the whole path is taken
    // as the folder to start in.
    if (save && !g_file_test(picker.default_path.c_str(), G_FILE_TEST_IS_DIR)) {
      GCharPtr folder(g_path_get_dirname(picker.default_path.c_str()));
      GCharPtr name(g_path_get_basename(picker.default_path.c_str()));
      gtk_file_chooser_set_current_folder(chooser, folder.get());
      gtk_file_chooser_set_current_name(chooser, name.get());
    } else {
      gtk_file_chooser_set_current_folder(chooser, picker.default_path.c_str());
    }
  }
  for (const auto& f : picker.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    // Extensions are expected without their dot: "png" becomes "*.png".
    for (const auto& extension : f.extensions)
      gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }

  using Done = std::function<void(Result<std::optional<std::vector<std::string>>>)>;
  using Call = Pending<Done>;
  auto call = std::make_unique<Call>(Call{std::move(done)});
  g_signal_connect_data(native, "response",
                        G_CALLBACK(+[](GtkNativeDialog* self, gint response, gpointer data) {
                          auto* pending = static_cast<Call*>(data);
                          auto finished = std::exchange(pending->done, nullptr);
                          // Stays empty unless the user accepts, so a cancelled picker is reported
                          // as a success without a value, not as an error.
                          std::optional<std::vector<std::string>> chosen;
                          if (response == GTK_RESPONSE_ACCEPT) {
                            chosen.emplace();
                            GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(self));
                            for (GSList* f = files; f; f = f->next) {
                              chosen->emplace_back(static_cast<char*>(f->data));
                              // The names were copied into `chosen`, and both they and the list
                              // are ours to free.
                              g_free(f->data);
                            }
                            g_slist_free(files);
                          }
                          g_object_unref(self);  // frees `pending` with the signal connection
                          if (finished) finished(std::move(chosen));
                        }),
                        call.release(), &Call::free, GConnectFlags{});
  // Set before showing, so that the picker is modal from the start.
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace yf::linux_layer
