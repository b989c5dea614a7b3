// The page-command round-trip baseline: a GTK 3 + WebKitGTK 4.1 window whose page sends messages
// to a script-message handler with a reply, answered at once with a fixed string. The page
// (bench/bare_roundtrip.html) times the round trips and reports them to the loopback server.
//
//   bare_roundtrip [--mode page|relay|relay-json] [--scheme] [PATH-TO-HTML]
//
// The modes rebuild the client's path one piece at a time, to split its cost:
//   page        postMessage from the page world to a handler of the page world (the baseline);
//   relay       the handler lives in an isolated script world; the page reaches it through a
//               relay script of that world, a CustomEvent each way, as the client's relay does;
//   relay-json  the relay with the client's framing: the page's call and the relay's message are
//               JSON texts, parsed and answered natively with the JSON library.
// --scheme serves the page from a custom secure scheme instead of file://, as the client does.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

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

enum class Mode { page, relay, relay_json };

constexpr char kRelayWorld[] = "bench-relay";
constexpr char kScheme[] = "benchpage";

// Page world: window.benchCall() starts one round trip and returns its promise.
constexpr char kPageDirect[] = R"JS(
window.benchCall = () => window.webkit.messageHandlers.bare.postMessage("app|version");
)JS";

constexpr char kPageViaRelay[] = R"JS(
(() => {
  const json = JSON_FRAMING;
  const pending = new Map();
  let nextId = 1;
  document.addEventListener("bench-answer", (event) => {
    const answer = json ? JSON.parse(event.detail) : { id: 0, value: event.detail };
    const resolve = pending.get(answer.id);
    pending.delete(answer.id);
    resolve(answer.value);
  });
  window.benchCall = () => new Promise((resolve) => {
    const id = json ? nextId++ : 0;
    pending.set(id, resolve);
    const detail = json ? JSON.stringify({ id, command: "app|version", args: null }) : "app|version";
    document.dispatchEvent(new CustomEvent("bench-call", { detail, cancelable: true }));
  });
})();
)JS";

// The relay's world.
constexpr char kRelay[] = R"JS(
(() => {
  const json = JSON_FRAMING;
  const handler = window.webkit.messageHandlers.bare;
  const documentId = crypto.randomUUID();
  document.addEventListener("bench-call", (event) => {
    event.preventDefault();
    const message = json ? JSON.stringify({ document: documentId, call: event.detail }) : event.detail;
    handler.postMessage(message).then(
      (answer) => document.dispatchEvent(new CustomEvent("bench-answer", { detail: answer })));
  });
})();
)JS";

std::string with_framing(std::string_view script, bool json) {
  std::string text(script);
  const std::string_view marker = "JSON_FRAMING";
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker))
    text.replace(at, marker.size(), json ? "true" : "false");
  return text;
}

void add_script(WebKitUserContentManager* manager, const std::string& source, const char* world) {
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(
                  source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

void answer_with(WebKitScriptMessageReply* reply, JSCValue* message, const char* text) {
  GObjectPtr<JSCValue> answer(jsc_value_new_string(jsc_value_get_context(message), text));
  webkit_script_message_reply_return_value(reply, answer.get());
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer) {
  answer_with(reply, message, "2.0.0");
  return TRUE;
}

// The client's framing: the relay's message holds the page's call as JSON text.
gboolean on_json_message(WebKitUserContentManager*, JSCValue* message,
                         WebKitScriptMessageReply* reply, gpointer) {
  GCharPtr text(jsc_value_to_string(message));
  const auto outer = nlohmann::json::parse(text.get(), nullptr, false);
  const auto call = nlohmann::json::parse(outer.value("call", std::string()), nullptr, false);
  nlohmann::json answer{{"id", call.value("id", nlohmann::json())}, {"ok", true}};
  answer["value"] = "2.0.0";
  answer_with(reply, message, answer.dump().c_str());
  return TRUE;
}

// benchpage://bench/<path>: files under the folder of the page.
void serve_file(WebKitURISchemeRequest* request, gpointer folder) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  GCharPtr file(g_build_filename(static_cast<const char*>(folder), path, nullptr));
  gchar* contents = nullptr;
  gsize length = 0;
  GError* raw_error = nullptr;
  if (!g_file_get_contents(file.get(), &contents, &length, &raw_error)) {
    GErrorPtr error(raw_error);
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_data(contents, length, g_free));
  const bool html = g_str_has_suffix(path, ".html");
  webkit_uri_scheme_request_finish(request, stream.get(), static_cast<gint64>(length),
                                   html ? "text/html" : "text/javascript");
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  Mode mode = Mode::page;
  bool scheme = false;
  const char* page = YF_BENCH_ROUNDTRIP_HTML;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--scheme") {
      scheme = true;
    } else if (arg == "--mode" && i + 1 < argc) {
      const std::string_view name = argv[++i];
      if (name == "page")
        mode = Mode::page;
      else if (name == "relay")
        mode = Mode::relay;
      else if (name == "relay-json")
        mode = Mode::relay_json;
      else {
        g_printerr("bare_roundtrip: unknown mode %s\n", argv[i]);
        return 2;
      }
    } else {
      page = argv[i];
    }
  }

  GCharPtr absolute(g_canonicalize_filename(page, nullptr));
  GCharPtr folder(g_path_get_dirname(absolute.get()));
  GCharPtr name(g_path_get_basename(absolute.get()));
  std::string uri;
  if (scheme) {
    uri = std::string(kScheme) + "://bench/" + name.get();
  } else {
    GError* raw_error = nullptr;
    GCharPtr file_uri(g_filename_to_uri(absolute.get(), nullptr, &raw_error));
    GErrorPtr error(raw_error);
    if (!file_uri) {
      g_printerr("bare_roundtrip: %s\n", error->message);
      return 1;
    }
    uri = file_uri.get();
  }

  GObjectPtr<WebKitUserContentManager> manager(webkit_user_content_manager_new());
  const bool json = mode == Mode::relay_json;
  const char* world = mode == Mode::page ? nullptr : kRelayWorld;
  if (mode == Mode::page) {
    add_script(manager.get(), kPageDirect, nullptr);
  } else {
    add_script(manager.get(), with_framing(kPageViaRelay, json), nullptr);
    add_script(manager.get(), with_framing(kRelay, json), kRelayWorld);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(manager.get(), "bare",
                                                                         world);
  g_signal_connect(manager.get(), "script-message-with-reply-received::bare",
                   json ? G_CALLBACK(on_json_message) : G_CALLBACK(on_message), nullptr);

  if (scheme) {
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, kScheme, serve_file, folder.get(), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare-roundtrip");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* view = webkit_web_view_new_with_user_content_manager(manager.get());
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.c_str());

  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
