#include "web_message_bridge.hpp"

#include <utility>

namespace yf::windows_layer {
namespace {

// A call is small; anything larger or deeper is refused before it is parsed.
constexpr std::size_t kMaxCallBytes = 1 << 20;
constexpr int kMaxCallDepth = 64;

bool nesting_within(std::string_view json, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

Json answer_for(const Json& id, const Json& token, const Result<Json>& result) {
  Json answer{{"id", id}, {"document", token}, {"ok", result.ok()}};
  if (result)
    answer["value"] = result.value();
  else
    answer["error"] = result.error().message;
  return answer;
}

std::string text_of(const Json& json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

bool on_origin(std::string_view url, std::string_view origin) {
  if (!url.starts_with(origin)) return false;
  const std::string_view rest = url.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

WebMessageBridge::WebMessageBridge(std::string window_label, std::string local_origin,
                                   const CommandDispatcher* dispatcher, Post post)
    : state_(std::make_shared<State>(State{
          std::move(window_label), std::move(local_origin), dispatcher, std::move(post), 1, {}})) {}

WebMessageBridge::~WebMessageBridge() {
  if (state_->dispatcher) state_->dispatcher->registry().page_gone(state_->label, state_->document);
}

void WebMessageBridge::document_replaced() {
  if (state_->dispatcher) state_->dispatcher->registry().page_gone(state_->label, state_->document);
  ++state_->document;
  state_->document_token.clear();
}

void WebMessageBridge::receive(std::string_view source, std::string_view message_json) {
  State& state = *state_;
  Json call;
  if (message_json.size() <= kMaxCallBytes && nesting_within(message_json, kMaxCallDepth))
    call = Json::parse(message_json, nullptr, /*allow_exceptions=*/false);
  const Json id = call.is_object() ? call.value("id", Json()) : Json();
  const Json token = call.is_object() ? call.value("document", Json()) : Json();
  if (!call.is_object() || !call.contains("command") || !call["command"].is_string() ||
      !token.is_string()) {
    state.post(text_of(answer_for(id, token, Error{"malformed call"})));
    return;
  }
  const auto command = call["command"].get<std::string>();
  if (!on_origin(source, state.origin)) {
    // A remote document: only the refusal text is taken from the decision, never a handler.
    const Caller remote{state.label, false, 0};
    const std::string refusal = state.dispatcher
                                    ? decide_call(state.dispatcher->permissions(),
                                                  state.dispatcher->registry(), remote, command)
                                          .refusal
                                    : not_found_text(command);
    state.post(text_of(answer_for(id, token, Error{refusal})));
    return;
  }
  state.document_token = token.get<std::string>();
  const std::uint64_t document = state.document;
  Reply answer = [weak = std::weak_ptr<State>(state_), document, id, token](Result<Json> result) {
    auto alive = weak.lock();
    // The asking document has been replaced (or the web view has gone): nobody to answer.
    if (!alive || alive->document != document) return;
    alive->post(text_of(answer_for(id, token, result)));
  };
  if (!state.dispatcher) return answer(Error{not_found_text(command)});
  state.dispatcher->dispatch(Caller{state.label, true, document}, command,
                             call.value("args", Json()), std::move(answer), this);
}

void WebMessageBridge::deliver(std::string_view window_label, std::uint64_t page_load,
                               std::string_view event, const Json& payload) {
  const State& state = *state_;
  // Events reach only the document they are addressed to, and only once it has called (before
  // that its token is unknown and it has nothing to listen for).
  if (window_label != state.label || page_load != state.document || state.document_token.empty())
    return;
  state.post(
      text_of(Json{{"event", event}, {"payload", payload}, {"document", state.document_token}}));
}

}  // namespace yf::windows_layer
