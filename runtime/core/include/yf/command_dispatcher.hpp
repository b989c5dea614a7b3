// Decides every call that a page makes against the permission set, then runs the command's
// handler. The caller's identity comes from the bridge's channel, never from the message.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <yf/command.hpp>
#include <yf/permissions.hpp>

namespace yf {

struct CallDecision {
  const CommandHandler* handler = nullptr;  // null: refused with `refusal`
  std::span<const std::string_view> scope{};
  std::string refusal{};
};

// A call runs only when its command is granted, the caller is a local page, the caller's window
// matches a granted window pattern and a handler exists. A refused command that the catalogue or
// the registry knows is "not allowed by ACL"; any other name is "not found".
CallDecision decide_call(const PermissionSet& permissions, const CommandRegistry& registry,
                         const Caller& caller, std::string_view command);

// Every name that decide_call refuses as "not allowed by ACL" to a page that is not local: the
// catalogue's commands and the registered ones, sorted, each once. Pages that are not local get
// this list with their page script and refuse their own calls, so nothing they send reaches
// native code.
std::vector<std::string> known_commands(const PermissionSet& permissions,
                                        const CommandRegistry& registry);

class CommandDispatcher {
 public:
  CommandDispatcher(const PermissionSet& permissions, const CommandRegistry& registry, App& app,
                    Platform& platform)
      : permissions_(permissions), registry_(registry), app_(app), platform_(platform) {}

  // Answers `reply` exactly once: with the refusal, with the handler's answer, or with an error
  // when the handler rejects its arguments by throwing a JSON type error.
  void dispatch(const Caller& caller, std::string_view command, const Json& args, Reply reply,
                PageEvents* page_events = nullptr) const;

  const PermissionSet& permissions() const { return permissions_; }
  const CommandRegistry& registry() const { return registry_; }

 private:
  const PermissionSet& permissions_;
  const CommandRegistry& registry_;
  App& app_;
  Platform& platform_;
};

}  // namespace yf
