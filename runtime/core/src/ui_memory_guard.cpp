#include <yf/ui_memory_guard.hpp>

namespace yf {

std::string UiMemoryExcess::report() const {
  // Used rounded up and the bound down: in whole MiB, a use just past its bound still reads as
  // past it.
  constexpr auto kMiB = UiMemoryGuard::kMiB;
  return "the page shown made the client's own process grow to " +
         std::to_string((used + kMiB - 1) / kMiB) + " MiB of private memory, past its bound of " +
         std::to_string(bound / kMiB) + " MiB: its engine process is ended";
}

void UiMemoryGuard::page_shown(std::uint64_t used) {
  bound_ = bound_for(used);
}

void UiMemoryGuard::nothing_shown() {
  bound_.reset();
}

std::optional<UiMemoryExcess> UiMemoryGuard::reading(std::uint64_t used) {
  if (!bound_ || used <= *bound_) return std::nullopt;
  const UiMemoryExcess excess{used, *bound_};
  bound_.reset();  // once: the page is ended, and the next one shown gets a bound of its own
  return excess;
}

}  // namespace yf
