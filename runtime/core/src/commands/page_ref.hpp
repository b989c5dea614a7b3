// The document that a listener or a native object belongs to.
#pragma once

#include <cstdint>
#include <string>

#include <yf/command.hpp>

namespace yf::commands {

struct PageRef {
  std::string window_label;
  std::uint64_t page_load = 0;

  static PageRef of(const Caller& caller) { return {caller.window_label, caller.page_load}; }
  bool operator==(const PageRef&) const = default;
};

}  // namespace yf::commands
