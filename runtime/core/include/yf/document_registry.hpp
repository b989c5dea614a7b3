// Every document of the process that can call native commands, under a number of its own. Events
// are routed by that number alone; a window's label names no document. A document closes exactly
// once (its top-level document committed another page, its frame went, its view was destroyed,
// its engine process ended) and then every command group releases what it held.
#pragma once

#include <functional>
#include <map>

#include <yf/command.hpp>

namespace yf {

class DocumentRegistry final : public PageEvents {
 public:
  using Delivery = std::function<void(std::string_view event, const Json& payload)>;

  // A new document: events addressed to it go to `delivery`, and `commands` (may be null) hears
  // when it has gone.
  DocumentId open(Delivery delivery, const CommandRegistry* commands);
  // Closes `document` and has its handles, listeners and menus released; a document that is
  // closed already or was never opened is left alone.
  void close(DocumentId document);
  bool is_open(DocumentId document) const { return open_.contains(document); }

  void deliver(DocumentId document, std::string_view event, const Json& payload) override;

 private:
  struct Open {
    Delivery delivery;
    const CommandRegistry* commands;
  };
  std::map<DocumentId, Open> open_;
  DocumentId last_ = 0;
};

}  // namespace yf
