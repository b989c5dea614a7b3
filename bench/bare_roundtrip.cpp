// The page-command round-trip baseline: a GTK 3 + WebKitGTK 4.1 window whose page sends messages
// to a script-message handler with a reply, answered at once with a fixed string. The page
// (bench/bare_roundtrip.html) times the round trips and reports them to the loopback server.
//
//   bare_roundtrip [PATH-TO-HTML]   (default: bench/bare_roundtrip.html)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer) {
  GObjectPtr<JSCValue> answer(jsc_value_new_string(jsc_value_get_context(message), "2.0.0"));
  webkit_script_message_reply_return_value(reply, answer.get());
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const char* page = argc > 1 ? argv[1] : YF_BENCH_ROUNDTRIP_HTML;

  GCharPtr absolute(g_canonicalize_filename(page, nullptr));
  GError* raw_error = nullptr;
  GCharPtr uri(g_filename_to_uri(absolute.get(), nullptr, &raw_error));
  GErrorPtr error(raw_error);
  if (!uri) {
    g_printerr("bare_roundtrip: %s\n", error->message);
    return 1;
  }

  GObjectPtr<WebKitUserContentManager> manager(webkit_user_content_manager_new());
  webkit_user_content_manager_register_script_message_handler_with_reply(manager.get(), "bare",
                                                                         nullptr);
  g_signal_connect(manager.get(), "script-message-with-reply-received::bare",
                   G_CALLBACK(on_message), nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare-roundtrip");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager.get());
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.get());

  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
