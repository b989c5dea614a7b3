#include "page/bridge.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <yf/document_scope.hpp>
#include <yf/page_message.hpp>
#include <yf/url.hpp>

namespace yf::windows_layer {
namespace {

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

// Enough replaced documents for a late message to meet its own: they come within a moment.
constexpr std::size_t kRetiredTokens = 8;

void report_dropped(std::string_view why) {
  std::fprintf(stderr, "yaofan-community: a page message is dropped: %.*s\n",
               static_cast<int>(why.size()), why.data());
}

}  // namespace

WebMessageBridge::WebMessageBridge(std::string window_label, std::string local_origin,
                                   const CommandDispatcher* dispatcher, DocumentRegistry& documents,
                                   Post post)
    : state_(std::make_shared<State>(std::move(window_label), std::move(local_origin), dispatcher,
                                     documents, std::move(post))) {
  open_document();
}

bool WebMessageBridge::State::local() const {
  return !source.empty() && is_on_origin(source, origin);
}

WebMessageBridge::~WebMessageBridge() {
  state_->document.reset();
}

void WebMessageBridge::open_document() {
  // Events reach only the document they are addressed to, and only once it has called (before
  // that its token is unknown and it has nothing to listen for).
  auto deliver = [weak = std::weak_ptr<State>(state_)](std::string_view event,
                                                       const Json& payload) {
    auto state = weak.lock();
    if (!state || state->document_token.empty() || !state->local()) return;
    state->post(
        text_of(Json{{"event", event}, {"payload", payload}, {"document", state->document_token}}));
  };
  state_->document.emplace(state_->documents, std::move(deliver),
                           state_->dispatcher ? &state_->dispatcher->registry() : nullptr);
}

void WebMessageBridge::document_replaced(std::string_view committed_source) {
  State& state = *state_;
  state.document.reset();
  if (!state.document_token.empty()) {
    if (state.retired_tokens.size() == kRetiredTokens)
      state.retired_tokens.erase(state.retired_tokens.begin());
    state.retired_tokens.push_back(std::move(state.document_token));
  }
  state.document_token.clear();
  state.source = std::string(committed_source);
  open_document();
}

void WebMessageBridge::receive(std::string_view source, std::string_view message_json) {
  State& state = *state_;
  // The engine delivers a message that a document posted just before it was replaced after the
  // next one has committed; its source still names the old document.
  if (!is_current(source)) return report_dropped("its document is no longer shown");
  CallAddress address;
  auto call = read_page_call(message_json, address, DocumentToken::required);
  if (!call) return state.post(text_of(answer_for(address.id, address.document, call.error())));
  if (std::find(state.retired_tokens.begin(), state.retired_tokens.end(), call->document) !=
      state.retired_tokens.end())
    return report_dropped("it comes from a replaced document at the same address");
  const Json id = call->id;
  const Json token = call->document;
  if (!state.local()) {
    // A remote document: only the refusal text is taken from the decision, never a handler.
    const Caller remote{state.label, false, 0};
    const std::string refusal =
        state.dispatcher ? decide_call(state.dispatcher->permissions(),
                                       state.dispatcher->registry(), remote, call->command)
                               .refusal
                         : not_found_text(call->command);
    state.post(text_of(answer_for(id, token, Error{refusal})));
    return;
  }
  state.document_token = call->document;
  const DocumentId document = state.document->id();
  // Answered only while the asking document is the one shown: its scope goes when it is replaced
  // or the web view goes.
  Reply answer =
      state.document->reply_to([post = state.post, id, token](const Result<Json>& result) {
        post(text_of(answer_for(id, token, result)));
      });
  if (!state.dispatcher) return answer(Error{not_found_text(call->command)});
  state.dispatcher->dispatch(Caller{state.label, true, document}, call->command, call->args,
                             std::move(answer), &state.documents);
}

void WebMessageBridge::refuse_oversized(std::string_view source) {
  if (!is_current(source)) return report_dropped("its document is no longer shown");
  // Nothing of the text was read, so the refusal has no call or document to name.
  state_->post(text_of(answer_for(nullptr, nullptr, oversized_page_call())));
}

bool WebMessageBridge::is_current(std::string_view source) const {
  return !state_->source.empty() && source == state_->source;
}

}  // namespace yf::windows_layer
