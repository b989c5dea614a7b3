// The document that a listener or a native object belongs to.
#pragma once

#include <string>

#include <yf/command.hpp>

namespace yf::commands {

struct PageRef {
  std::string window_label;  // where "emit_to" finds it; never its identity
  DocumentId document = 0;

  static PageRef of(const Caller& caller) { return {caller.window_label, caller.document}; }
  bool operator==(const PageRef&) const = default;
};

}  // namespace yf::commands
