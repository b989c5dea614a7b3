#include "page/bridge.hpp"

#include <deque>
#include <utility>

#include <yf/document_scope.hpp>
#include <yf/page_message.hpp>

#include "support/user_script.hpp"

namespace yf::linux_layer {
namespace scripts {
extern const std::string_view kNativeCall;  // scripts/native_call.js
extern const std::string_view kRelay;       // scripts/relay.js
}  // namespace scripts

namespace {

constexpr char kBridgeWorld[] = "yf-bridge";
constexpr char kRelayHandler[] = "yfRelay";
constexpr const char* kLocalPagesOnly[] = {"yfapp://localhost/*", nullptr};
// Events wait until the relay asks again, at most this many and this much text per document;
// the oldest go first.
constexpr std::size_t kQueuedEventLimit = 1024;
constexpr std::size_t kQueuedTextLimit = 2 * kPageMessageBytes;
// The relay's random document id.
constexpr std::size_t kRelayDocumentLength = 64;

void add_script(WebKitUserContentManager* manager, const std::string& text, const char* world,
                const char* const* allow_list) {
  const UserScriptPtr script(
      world ? webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               allow_list, nullptr)
            : webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list,
                                     nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
}

// A page script with the bridge's facts filled in where it marks them.
std::string filled_in(std::string_view script, const CommandDispatcher* dispatcher) {
  const std::vector<std::string> known =
      dispatcher ? known_commands(dispatcher->permissions(), dispatcher->registry())
                 : std::vector<std::string>{};
  const std::pair<std::string_view, std::string> facts[] = {
      {"/*yf:known-commands*/ []", Json(known).dump()},
      {"/*yf:longest-call*/ 0", std::to_string(kPageMessageUnits)},
  };
  std::string text(script);
  for (const auto& [mark, value] : facts)
    if (auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), value);
  return text;
}

std::string answer_text(const Json& id, const Result<Json>& result) {
  Json answer{{"id", id}, {"ok", result.ok()}};
  if (result)
    answer["value"] = result.value();
  else
    answer["error"] = result.error().message;
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

void install_refusing_page_script(WebKitUserContentManager* manager,
                                  const CommandDispatcher* dispatcher) {
  add_script(manager, filled_in(scripts::kNativeCall, dispatcher), nullptr, nullptr);
}

// The engine's reply object of one message, answered at most once.
struct PageBridge::HeldReply {
  HeldReply(WebKitScriptMessageReply* reply, JSCValue* message)
      : reply(webkit_script_message_reply_ref(reply)),
        context(GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))))) {
  }
  ~HeldReply() {
    if (reply) webkit_script_message_reply_unref(reply);
  }
  HeldReply(const HeldReply&) = delete;
  HeldReply& operator=(const HeldReply&) = delete;

  void answer(const std::string& text) {
    if (!reply) return;
    auto value = adopt(jsc_value_new_string(context.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
    webkit_script_message_reply_unref(std::exchange(reply, nullptr));
  }

  WebKitScriptMessageReply* reply;
  GObjectPtr<JSCContext> context;
};

// One open document of the view: its scope in the registry, and the events queued for it.
// Closing it (destroying it) closes the scope, which releases its handles, listeners and menus and
// drops its unanswered calls, and drops its queued events.
class PageBridge::Scope {
 public:
  Scope(DocumentRegistry& documents, const CommandRegistry* commands)
      : document_(
            documents,
            [this](std::string_view event, const Json& payload) { queue(event, payload); },
            commands) {}

  DocumentId id() const { return document_.id(); }

  // The relay's request for events, answered with the next batch.
  void wait_for_events(std::shared_ptr<HeldReply> reply) {
    if (waiting_for_events_) waiting_for_events_->answer("[]");
    waiting_for_events_ = std::move(reply);
    flush();
  }

  // A reply for one call, answered while the document is open.
  Reply reply_to(Json id, std::shared_ptr<HeldReply> reply) {
    return document_.reply_to(
        [id = std::move(id), reply = std::move(reply)](const Result<Json>& result) {
          reply->answer(answer_text(id, result));
        });
  }

 private:
  void queue(std::string_view event, const Json& payload) {
    std::string text = Json{{"event", event}, {"payload", payload}}.dump(
        -1, ' ', false, Json::error_handler_t::replace);
    queued_text_ += text.size();
    queued_.push_back(std::move(text));
    while (queued_.size() > kQueuedEventLimit ||
           (queued_text_ > kQueuedTextLimit && queued_.size() > 1)) {
      queued_text_ -= queued_.front().size();
      queued_.pop_front();
    }
    flush();
  }

  void flush() {
    if (!waiting_for_events_ || queued_.empty()) return;
    std::string batch = "[";
    for (const auto& event : queued_) {
      if (batch.size() > 1) batch += ',';
      batch += event;
    }
    batch += ']';
    queued_.clear();
    queued_text_ = 0;
    std::exchange(waiting_for_events_, nullptr)->answer(batch);
  }

  std::shared_ptr<HeldReply> waiting_for_events_;
  std::deque<std::string> queued_;
  std::size_t queued_text_ = 0;
  // Last, so that it closes first: no event is queued while the document is released.
  DocumentScope document_;
};

PageBridge::PageBridge(WebKitWebView* view, WebKitUserContentManager* manager,
                       std::string window_label, const CommandDispatcher* dispatcher,
                       std::span<const std::string_view> page_scripts, DocumentRegistry& documents)
    : manager_(adopt(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager)))),
      label_(std::move(window_label)),
      dispatcher_(dispatcher),
      documents_(documents) {
  add_script(manager_.get(), filled_in(scripts::kNativeCall, dispatcher_), nullptr, nullptr);
  for (auto script : page_scripts)
    add_script(manager_.get(), std::string(script), nullptr, kLocalPagesOnly);
  add_script(manager_.get(), filled_in(scripts::kRelay, dispatcher_), kBridgeWorld,
             kLocalPagesOnly);

  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager_.get(), kRelayHandler, kBridgeWorld);
  handlers_.connect(manager_.get(), "script-message-with-reply-received::yfRelay",
                    G_CALLBACK(on_relay_message), this);
  // A committed top-level load replaces every document that the relay knew; the web view's
  // messages and its load events come from the same process, in order.
  handlers_.connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  handlers_.connect(view, "destroy", G_CALLBACK(on_view_gone), this);
  handlers_.connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

PageBridge::~PageBridge() {
  handlers_.disconnect_all();
  close_documents();
}

void PageBridge::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<PageBridge*>(self)->close_documents();
}

void PageBridge::on_view_gone(GtkWidget*, gpointer self) {
  static_cast<PageBridge*>(self)->close_documents();
}

void PageBridge::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                           gpointer self) {
  static_cast<PageBridge*>(self)->close_documents();
}

void PageBridge::close_documents() {
  // Out of the map first: releasing what they held must not find them here.
  auto gone = std::exchange(scopes_, {});
  gone.clear();
}

std::shared_ptr<PageBridge::Scope> PageBridge::scope_of(std::string_view relay_document) {
  auto found = scopes_.find(relay_document);
  if (found == scopes_.end())
    found = scopes_
                .emplace(std::string(relay_document),
                         std::make_shared<Scope>(documents_,
                                                 dispatcher_ ? &dispatcher_->registry() : nullptr))
                .first;
  return found->second;
}

gboolean PageBridge::on_relay_message(WebKitUserContentManager*, JSCValue* message,
                                      WebKitScriptMessageReply* reply, gpointer self) {
  auto held = std::make_shared<HeldReply>(reply, message);
  // The relay sends text of a bounded length; anything else is refused before it is copied.
  if (!jsc_value_is_string(message)) {
    held->answer(answer_text(nullptr, Error{"malformed call: not text"}));
    return TRUE;
  }
  GCharPtr text(jsc_value_to_string(message));
  static_cast<PageBridge*>(self)->handle_relay(text.get(), std::move(held));
  return TRUE;
}

void PageBridge::handle_relay(std::string_view message, std::shared_ptr<HeldReply> reply) {
  // "<kind>\n<document id>\n<the page's call as JSON>": the call text travels as the page wrote
  // it, encoded and decoded once.
  const auto kind_end = message.find('\n');
  const auto document_end =
      kind_end == std::string_view::npos ? kind_end : message.find('\n', kind_end + 1);
  const std::string_view document = document_end == std::string_view::npos
                                        ? std::string_view()
                                        : message.substr(kind_end + 1, document_end - kind_end - 1);
  if (document.empty() || document.size() > kRelayDocumentLength)
    return reply->answer(answer_text(nullptr, Error{"malformed call"}));
  const std::string_view kind = message.substr(0, kind_end);

  if (kind == "gone") {
    if (auto found = scopes_.find(document); found != scopes_.end()) {
      auto scope = std::move(found->second);
      scopes_.erase(found);
    }
    return reply->answer("null");
  }
  if (kind == "events") return scope_of(document)->wait_for_events(std::move(reply));
  if (kind != "call") return reply->answer(answer_text(nullptr, Error{"malformed call"}));

  CallAddress address;
  auto call = read_page_call(message.substr(document_end + 1), address);
  if (!call) return reply->answer(answer_text(address.id, call.error()));
  // Held here too: a command may close the view, and with it the scope, while it runs.
  const std::shared_ptr<Scope> scope = scope_of(document);
  const Caller caller{.window_label = label_, .local_page = true, .document = scope->id()};
  Reply answer = scope->reply_to(std::move(call->id), std::move(reply));
  if (!dispatcher_) return answer(Error{not_found_text(call->command)});
  dispatcher_->dispatch(caller, call->command, call->args, std::move(answer), &documents_);
}

}  // namespace yf::linux_layer
