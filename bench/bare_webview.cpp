// The cold-start baseline: the least a GTK 3 + WebKitGTK 4.1 program does to show a page. One
// 1200x820 window with one web view loading ui/index.html from a file:// URL, or the address
// given; it quits when the window is closed. With --sandbox its web process runs in the engine's
// sandbox, as the client's do, so that what the sandbox itself costs can be told apart.
//
//   bare_webview [--sandbox] [PATH-TO-HTML | http(s)://ADDRESS]   (default: ui/index.html)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const bool sandboxed = argc > 1 && g_str_equal(argv[1], "--sandbox");
  const int first = sandboxed ? 2 : 1;
  const char* page = argc > first ? argv[first] : YF_BENCH_INDEX_HTML;
  // Before the first web process starts.
  if (sandboxed) webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);

  GError* error = nullptr;
  gchar* uri = nullptr;
  if (g_str_has_prefix(page, "http://") || g_str_has_prefix(page, "https://")) {
    uri = g_strdup(page);
  } else {
    gchar* absolute = g_canonicalize_filename(page, nullptr);
    uri = g_filename_to_uri(absolute, nullptr, &error);
    g_free(absolute);
  }
  if (!uri) {
    g_printerr("bare_webview: %s\n", error->message);
    g_error_free(error);
    return 1;
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare-webview");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 820);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);

  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
