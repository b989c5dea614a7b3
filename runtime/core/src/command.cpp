#include <yf/command.hpp>

#include <utility>

namespace yf {

Result<void> CommandRegistry::add(std::string name, CommandHandler handler) {
  if (!handler) return Error{"command " + name + " has no handler"};
  auto [where, added] = handlers_.try_emplace(std::move(name), std::move(handler));
  if (!added) return Error{"command " + where->first + " is registered twice"};
  return success();
}

const CommandHandler* CommandRegistry::find(std::string_view name) const {
  auto found = handlers_.find(name);
  return found == handlers_.end() ? nullptr : &found->second;
}

}  // namespace yf
