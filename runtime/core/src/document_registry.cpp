#include <yf/document_registry.hpp>

#include <utility>

namespace yf {

DocumentId DocumentRegistry::open(Delivery delivery, const CommandRegistry* commands) {
  const DocumentId document = ++last_;
  open_.emplace(document, Open{std::move(delivery), commands});
  return document;
}

void DocumentRegistry::close(DocumentId document) {
  auto found = open_.find(document);
  if (found == open_.end()) return;
  const CommandRegistry* commands = found->second.commands;
  // Out of the registry first: whatever the release does, no event reaches the document again.
  open_.erase(found);
  if (commands) commands->page_gone(document);
}

void DocumentRegistry::deliver(DocumentId document, std::string_view event, const Json& payload) {
  auto found = open_.find(document);
  if (found == open_.end()) return;
  // A copy: the delivery may close documents while it runs.
  const Delivery delivery = found->second.delivery;
  delivery(event, payload);
}

}  // namespace yf
