// The command bridge of one web view, between the engine's web messages and the core's
// dispatcher. Trust comes from the engine's word on each message's sender (the source document
// it names, at the web view where the message arrived), never from the message's content or from
// the web view's address at the time of the answer. Each top-level document is a document of the
// process's registry: its events, handles and listeners go when it is replaced. Only the committed
// top-level document is heard: a message whose source is another address (a replaced document's,
// delivered late), or that carries the token of a replaced document of the same address, is
// dropped. An answer to a local call and an event reach only the local document they are meant
// for: answers for a document that has been replaced since are dropped here, nothing but refusals
// is posted while a remote document is committed, and the page script takes only answers that
// carry its own document's token.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <yf/command.hpp>
#include <yf/command_dispatcher.hpp>
#include <yf/document_registry.hpp>
#include <yf/document_scope.hpp>

namespace yf::windows_layer {

class WebMessageBridge {
 public:
  // Sends JSON text to the web view's current top-level document.
  using Post = std::function<void(const std::string& json)>;

  // `documents` must outlive the bridge.
  WebMessageBridge(std::string window_label, std::string local_origin,
                   const CommandDispatcher* dispatcher, DocumentRegistry& documents, Post post);
  ~WebMessageBridge();
  WebMessageBridge(const WebMessageBridge&) = delete;
  WebMessageBridge& operator=(const WebMessageBridge&) = delete;

  // A new top-level document, at `committed_source`, has replaced the previous one; an empty
  // source for none (the document went with its process).
  void document_replaced(std::string_view committed_source);
  // A message from the top-level document `source`, as the engine names it.
  void receive(std::string_view source, std::string_view message_json);
  // A message from `source` that the engine measured as past the bounds before its text was
  // taken.
  void refuse_oversized(std::string_view source);
  // The current top-level document's number in the registry.
  DocumentId document() const { return state_->document->id(); }

 private:
  struct State {
    std::string label;
    std::string origin;
    const CommandDispatcher* dispatcher;
    DocumentRegistry& documents;
    Post post;
    std::optional<DocumentScope> document;  // the current top-level document
    std::string source;          // its address, empty before the first and after a lost one
    std::string document_token;  // the current document's token, once it has called
    std::vector<std::string> retired_tokens;  // of the latest replaced documents
    bool local() const;
  };
  void open_document();
  // Whether `source` names the committed top-level document.
  bool is_current(std::string_view source) const;

  std::shared_ptr<State> state_;
};

}  // namespace yf::windows_layer
