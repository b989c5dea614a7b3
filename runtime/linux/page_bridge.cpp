/*
 * Carries page calls to the command dispatcher and brings answers and events back as replies to
 * script messages. A relay message goes through handle_relay, which finds its document's entry in
 * page_loads_ and then either parks the reply for events or dispatches the command; a page-world
 * message gets a refusal at once. Events are routed by window label to a bridge, then by page id
 * to a queue, which flush_events empties when a request is parked. A committed load or the view's
 * destruction clears page_loads_, so an event for an earlier document finds no entry.
 */
#include "page_bridge.hpp"

#include <utility>

#include "gobject_ptr.hpp"
#include "web_view.hpp"

namespace yf::linux_layer {
namespace scripts {
extern const std::string_view kNativeCall;  // scripts/native_call.js
extern const std::string_view kRelay;       // scripts/relay.js
}  // namespace scripts

namespace {

constexpr char kBridgeWorld[] = "yf-bridge";
// The signal names in the constructor spell out these two handler names again; a rename must
// change both places.
constexpr char kTrustedHandler[] = "yfRelay";
constexpr char kUntrustedHandler[] = "yfPage";
constexpr const char* kLocalPagesOnly[] = {"yfapp://localhost/*", nullptr};
// Events wait at most this many per page until the relay asks again; older ones are dropped.
constexpr std::size_t kQueuedEventLimit = 1024;

// A null `world` means the page's own script world, and a null `allow_list` means no limit on the
// address.
void add_script(WebKitUserContentManager* manager, std::string_view source, const char* world,
                const char* const* allow_list) {
  // The C call needs a terminated string, which a string_view does not promise.
  const std::string text(source);
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               allow_list, nullptr)
            : webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list,
                                     nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

std::optional<std::string> text_of(JSCValue* value) {
  if (!jsc_value_is_string(value)) return std::nullopt;
  GCharPtr text(jsc_value_to_string(value));
  return std::string(text.get());
}

// Missing text gives null and bad JSON gives a discarded value. Neither is an object, so one
// is_object() check in the caller catches both.
Json parse(const std::optional<std::string>& text) {
  if (!text) return Json();
  return Json::parse(*text, nullptr, /*allow_exceptions=*/false);
}

std::string answer_text(const Json& id, const Result<Json>& result) {
  Json answer{{"id", id}, {"ok", result.ok()}};
  if (result)
    answer["value"] = result.value();
  else
    answer["error"] = result.error().message;
  // Invalid UTF-8 in a value or error text is replaced; the default handler would throw here.
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

// The engine's reply object of one message, answered at most once.
struct PageBridge::HeldReply {
  // Both references are needed because a command may answer after the signal handler has returned,
  // and the answer's string has to be made in a script context.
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
    // Emptying `reply` makes a second answer do nothing and keeps the destructor from releasing
    // the reference twice.
    webkit_script_message_reply_unref(std::exchange(reply, nullptr));
  }

  WebKitScriptMessageReply* reply;
  GObjectPtr<JSCContext> context;
};

void PageBridges::deliver(std::string_view window_label, std::uint64_t page_load,
                          std::string_view event, const Json& payload) {
  auto found = bridges_.find(window_label);
  if (found != bridges_.end()) found->second->deliver(page_load, event, payload);
}

void PageBridges::add(std::string_view label, PageBridge* bridge) {
  bridges_.insert_or_assign(std::string(label), bridge);
}

void PageBridges::remove(PageBridge* bridge) {
  // Matches by pointer, not by label: if a newer bridge has taken over the label through add, its
  // entry stays.
  std::erase_if(bridges_, [bridge](const auto& entry) { return entry.second == bridge; });
}

PageBridge::PageBridge(WebKitWebView* view, WebKitUserContentManager* manager,
                       std::string window_label, const CommandDispatcher* dispatcher,
                       std::span<const std::string_view> page_scripts, PageBridges& bridges)
    : manager_(adopt(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager)))),
      label_(std::move(window_label)),
      dispatcher_(dispatcher),
      bridges_(bridges) {
  // The call script goes into every page, so a remote page can ask too and gets its refusal; the
  // page scripts and the relay are held to local pages.
  add_script(manager_.get(), scripts::kNativeCall, nullptr, nullptr);
  for (auto script : page_scripts) add_script(manager_.get(), script, nullptr, kLocalPagesOnly);
  add_script(manager_.get(), scripts::kRelay, kBridgeWorld, kLocalPagesOnly);

  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager_.get(), kTrustedHandler, kBridgeWorld);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager_.get(), kUntrustedHandler, nullptr);
  trusted_signal_ = g_signal_connect(manager_.get(), "script-message-with-reply-received::yfRelay",
                                     G_CALLBACK(on_trusted_message), this);
  untrusted_signal_ = g_signal_connect(manager_.get(), "script-message-with-reply-received::yfPage",
                                       G_CALLBACK(on_untrusted_message), this);
  // A committed top-level load replaces every document that the relay knew; the web view's
  // messages and its load events come from the same process, in order.
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroyed), this);
  bridges_.add(label_, this);
}

PageBridge::~PageBridge() {
  bridges_.remove(this);
  // The manager can live on through other references, and its signals would then reach a freed
  // bridge.
  g_signal_handler_disconnect(manager_.get(), trusted_signal_);
  g_signal_handler_disconnect(manager_.get(), untrusted_signal_);
}

void PageBridge::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<PageBridge*>(self)->forget_documents();
}

void PageBridge::on_view_destroyed(GtkWidget*, gpointer self) {
  static_cast<PageBridge*>(self)->forget_documents();
}

void PageBridge::forget_documents() {
  // The map is emptied before page_gone runs, so a deliver made from there finds no page and
  // cannot disturb this loop. Parked event requests are released when `gone` goes out of scope,
  // also without a dispatcher.
  auto gone = std::exchange(page_loads_, {});
  if (!dispatcher_) return;
  for (const auto& [document, page] : gone) dispatcher_->registry().page_gone(label_, page.id);
}

gboolean PageBridge::on_trusted_message(WebKitUserContentManager*, JSCValue* message,
                                        WebKitScriptMessageReply* reply, gpointer self) {
  auto held = std::make_shared<HeldReply>(reply, message);
  // A message that is not a string becomes empty text, which handle_relay answers as malformed.
  static_cast<PageBridge*>(self)->handle_relay(text_of(message).value_or(""), std::move(held));
  return TRUE;
}

gboolean PageBridge::on_untrusted_message(WebKitUserContentManager*, JSCValue* message,
                                          WebKitScriptMessageReply* reply, gpointer self) {
  auto* bridge = static_cast<PageBridge*>(self);
  const Json call = parse(text_of(message));
  HeldReply held(reply, message);
  // The order matters: `call` is const, and operator[] on a const object requires the key to
  // exist.
  if (!call.is_object() || !call.contains("command") || !call["command"].is_string()) {
    held.answer(answer_text(nullptr, Error{"malformed call"}));
    return TRUE;
  }
  const auto command = call["command"].get<std::string>();
  const Caller remote{bridge->label_, false, 0};
  // Never a handler: the caller is not local, and only the refusal text is taken from here.
  const std::string refusal = bridge->dispatcher_
                                  ? decide_call(bridge->dispatcher_->permissions(),
                                                bridge->dispatcher_->registry(), remote, command)
                                        .refusal
                                  : not_found_text(command);
  held.answer(answer_text(call.value("id", Json()), Error{refusal}));
  return TRUE;
}

PageBridge::PageLoad* PageBridge::page_load_of(std::string_view document) {
  if (document.empty()) return nullptr;
  // The first message from a document creates its entry. Ids start at 1 and are not reset by
  // forget_documents: if the first document got 1, the one after a reload gets 2, and an event
  // still addressed to 1 is dropped. Page id 0, used for remote callers, matches no entry.
  if (auto found = page_loads_.find(document); found != page_loads_.end()) return &found->second;
  auto& added = page_loads_[std::string(document)];
  added.id = ++last_page_load_;
  return &added;
}

void PageBridge::handle_relay(std::string_view message, std::shared_ptr<HeldReply> reply) {
  // "<kind>\n<document id>\n<the page's call as JSON>": the call text travels as the page wrote
  // it, encoded and decoded once.
  const auto kind_end = message.find('\n');
  // For "call\nd1\n{}" kind_end is 4 and document_end is 7, so the document is "d1" and the JSON
  // starts at 8. A missing second line break or an empty document id leaves `page` null.
  const auto document_end =
      kind_end == std::string_view::npos ? kind_end : message.find('\n', kind_end + 1);
  PageLoad* page = document_end == std::string_view::npos
                       ? nullptr
                       : page_load_of(message.substr(kind_end + 1, document_end - kind_end - 1));
  if (!page) return reply->answer(answer_text(nullptr, Error{"malformed call"}));
  const std::string_view kind = message.substr(0, kind_end);

  if (kind == "events") {
    // One request is parked per document. An older one gets an empty batch, so it does not stay
    // unanswered when the new one takes its place.
    if (page->waiting_for_events) page->waiting_for_events->answer("[]");
    page->waiting_for_events = std::move(reply);
    // Events queued while no request was parked go out now.
    flush_events(*page);
    return;
  }

  // A kind other than "call" becomes null JSON and is refused below as malformed, with a null id.
  const Json call =
      kind == "call" ? Json::parse(message.substr(document_end + 1), nullptr, false) : Json();
  if (!call.is_object() || !call.contains("command") || !call["command"].is_string())
    return reply->answer(
        answer_text(call.is_object() ? call.value("id", Json()) : Json(), Error{"malformed call"}));
  const Json id = call.value("id", Json());
  const Caller caller{label_, true, page->id};
  // Holds the reply and the id but not the bridge, so a command may keep it and answer later.
  Reply answer = [reply, id](Result<Json> result) { reply->answer(answer_text(id, result)); };
  if (!dispatcher_) return answer(Error{not_found_text(call["command"].get<std::string>())});
  dispatcher_->dispatch(caller, call["command"].get<std::string>(), call.value("args", Json()),
                        std::move(answer), &bridges_);
}

void PageBridge::deliver(std::uint64_t page_load, std::string_view event, const Json& payload) {
  for (auto& [document, page] : page_loads_) {
    if (page.id != page_load) continue;
    // At 1024 queued events the oldest leaves before the new one enters, so the size stays at
    // 1024.
    if (page.queued_events.size() == kQueuedEventLimit) page.queued_events.pop_front();
    page.queued_events.push_back({{"event", event}, {"payload", payload}});
    flush_events(page);
    return;
  }
}

void PageBridge::flush_events(PageLoad& page) {
  // Called both when a request is parked and when an event is queued; whichever comes second sends
  // the batch.
  if (!page.waiting_for_events || page.queued_events.empty()) return;
  Json batch = Json::array();
  for (auto& event : page.queued_events) batch.push_back(std::move(event));
  page.queued_events.clear();
  // The request is used up by this answer: three queued events go as one array of three, and later
  // ones wait for the relay's next request.
  std::exchange(page.waiting_for_events, nullptr)
      ->answer(batch.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace yf::linux_layer
