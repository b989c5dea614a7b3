/*
 * Holds the command handlers by name and the handlers to run when a page goes away. Names are
 * unique, and empty handlers are kept out of both collections, so callers can invoke what they get
 * without checking for emptiness.
 */
#include <yf/command.hpp>

#include <utility>

namespace yf {

Result<void> CommandRegistry::add(std::string name, CommandHandler handler) {
  if (!handler) return Error{"command " + name + " has no handler"};
  auto [where, added] = handlers_.try_emplace(std::move(name), std::move(handler));
  // The message takes the name from the stored entry, since `name` was handed over to
  // `try_emplace` above.
  if (!added) return Error{"command " + where->first + " is registered twice"};
  return success();
}

const CommandHandler* CommandRegistry::find(std::string_view name) const {
  auto found = handlers_.find(name);
  return found == handlers_.end() ? nullptr : &found->second;
}

// The views point into the stored keys, so they must not outlive the registry.
std::vector<std::string_view> CommandRegistry::names() const {
  std::vector<std::string_view> names;
  for (const auto& [name, handler] : handlers_) names.push_back(name);
  return names;
}

void CommandRegistry::on_page_gone(PageGoneHandler handler) {
  if (handler) page_gone_handlers_.push_back(std::move(handler));
}

void CommandRegistry::page_gone(DocumentId document) const {
  for (const auto& handler : page_gone_handlers_) handler(document);
}

}  // namespace yf
