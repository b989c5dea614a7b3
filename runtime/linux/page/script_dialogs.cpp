#include "page/script_dialogs.hpp"

#include <memory>
#include <string>

#include <yf/bounded_text.hpp>
#include <yf/page_dialogs.hpp>

#include "support/gobject_ptr.hpp"

namespace yf::linux_layer {
namespace {

constexpr char kStopLabel[] = "禁止此页再显示对话框(_S)";

void answer_unseen(WebKitScriptDialog* dialog) {
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);  // a page never keeps the user
      break;
    default:
      break;  // an alert needs no answer; a prompt unanswered gives null
  }
}

// The box with the way out; it answers the page when the user closes it. Owned by the signal
// connection; the page's dialog is answered also when the box goes without an answer.
struct OpenBox {
  GtkWidget* entry = nullptr;            // a prompt's, owned by the box
  GtkWidget* stop = nullptr;             // the way out, owned by the box; null when not offered
  WebKitScriptDialog* dialog = nullptr;  // one reference
  GWeakRef view;

  ~OpenBox() {
    if (dialog) {
      webkit_script_dialog_close(dialog);
      webkit_script_dialog_unref(dialog);
    }
    g_weak_ref_clear(&view);
  }
  static void free(gpointer data, GClosure*) {
    std::unique_ptr<OpenBox>(static_cast<OpenBox*>(data));
  }
};

void on_response(GtkDialog* box, gint response, gpointer data) {
  auto* open = static_cast<OpenBox*>(data);
  WebKitScriptDialog* dialog = open->dialog;
  const bool ok = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, ok);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      if (ok)
        webkit_script_dialog_prompt_set_text(dialog, gtk_entry_get_text(GTK_ENTRY(open->entry)));
      break;
    default:
      break;
  }
  if (open->stop && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(open->stop))) {
    auto view = adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&open->view)));
    if (View* owner = View::of(view.get())) owner->dialogs().stop();
  }
  gtk_widget_destroy(GTK_WIDGET(box));  // answers the page and frees `open`
}

// Whether the page's texts fit in a box as they are; the engine's own dialog lays out whatever
// it is given, which for megabytes holds the window for long.
bool fits(WebKitScriptDialog* dialog) {
  const char* message = webkit_script_dialog_get_message(dialog);
  const char* given = webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_PROMPT
                          ? webkit_script_dialog_prompt_get_default_text(dialog)
                          : nullptr;
  const auto fits_in = [](const char* text, TextBounds bounds) {
    return !text || bounded_text(text, bounds) == text;
  };
  return fits_in(message, kMessageTextBounds) && fits_in(given, kLabelTextBounds);
}

void show_box(WebKitWebView* view, WebKitScriptDialog* dialog, bool with_way_out) {
  const auto type = webkit_script_dialog_get_dialog_type(dialog);
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWindow* parent = GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  const char* text = webkit_script_dialog_get_message(dialog);
  const std::string message = bounded_text(text ? text : "", kMessageTextBounds);
  GtkWidget* box = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
      GTK_BUTTONS_NONE, "%s", message.c_str());
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
    gtk_dialog_add_button(GTK_DIALOG(box),
                          type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM ? "留在此页" : "取消",
                          GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(box),
                        type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM ? "离开此页" : "确定",
                        GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  if (parent) gtk_window_set_title(GTK_WINDOW(box), gtk_window_get_title(parent));

  auto open = std::make_unique<OpenBox>();
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box));
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    open->entry = gtk_entry_new();
    const char* given = webkit_script_dialog_prompt_get_default_text(dialog);
    gtk_entry_set_text(GTK_ENTRY(open->entry),
                       bounded_text(given ? given : "", kLabelTextBounds).c_str());
    gtk_entry_set_activates_default(GTK_ENTRY(open->entry), TRUE);
    gtk_container_add(GTK_CONTAINER(area), open->entry);
  }
  if (with_way_out) {
    open->stop = gtk_check_button_new_with_mnemonic(kStopLabel);
    gtk_container_add(GTK_CONTAINER(area), open->stop);
  }
  open->dialog = webkit_script_dialog_ref(dialog);
  g_weak_ref_init(&open->view, view);
  g_signal_connect_data(box, "response", G_CALLBACK(on_response), open.release(), &OpenBox::free,
                        GConnectFlags{});
  gtk_widget_show_all(box);
  // Enter answers the page, as in the engine's own dialogs; it never ticks the way out.
  gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_OK));
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer owner) {
  switch (static_cast<View*>(owner)->dialogs().next()) {
    case PageDialogs::Next::show:
      if (fits(dialog)) return FALSE;  // the engine's own dialog
      show_box(view, dialog, false);
      return TRUE;
    case PageDialogs::Next::show_with_way_out:
      show_box(view, dialog, true);
      return TRUE;
    case PageDialogs::Next::answer_unseen:
      answer_unseen(dialog);
      return TRUE;
  }
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer owner) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<View*>(owner)->dialogs().new_page();
}

}  // namespace

void guard_script_dialogs(View& view) {
  view.connect("script-dialog", G_CALLBACK(on_script_dialog), &view);
  view.connect("load-changed", G_CALLBACK(on_load_changed), &view);
}

}  // namespace yf::linux_layer
