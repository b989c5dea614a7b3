// The guard of the client's own process against a page that makes the engine grow it. The engine
// keeps, in the process that owns the windows, records of what each page's frames do; a page can
// make those grow without bound (fifty hidden frames navigating in a timer add hundreds of MiB a
// second), and the kernel then ends the whole client. The web process's own limit does not see
// that memory. So the platform reads the process's private memory every `kInterval` and, once it
// is past the bound of the page shown, ends that page's engine process, which lets the engine
// release what it built for the page, and the window recovers as after a crash.
//
// Private memory: resident pages backed by no file and no shared memory. Library code and the
// frames that web processes paint into shared memory are left out; the engine's records are in it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace yf {

struct UiMemoryExcess {
  std::uint64_t used = 0;   // private memory at the reading, bytes
  std::uint64_t bound = 0;  // the page's bound, bytes

  // The line for standard error.
  std::string report() const;
};

class UiMemoryGuard {
 public:
  static constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  // What a page may add over the private memory the process had when it was shown. With the site
  // shown the process holds about 40 MiB of it, and an ordinary session adds next to nothing (in
  // the benchmark, 0.2 MiB over 279 pages, each scrolled to its end); a quarter of the web
  // process's own limit (2 GiB) leaves ample room and still ends a runaway page long before the
  // machine suffers.
  static constexpr std::uint64_t kAllowance = 512 * kMiB;
  // No page's bound is above this, so that what pages leave behind does not add up from one
  // shown page to the next...
  static constexpr std::uint64_t kCeiling = 1024 * kMiB;
  // ...but a page is ended only for growth of its own: a process that is already high (memory the
  // engine did not give back) does not end every page the moment it shows.
  static constexpr std::uint64_t kLeastGrowth = 128 * kMiB;
  // As often as the engine reads its web processes' memory: at the fastest growth reported (about
  // 300 MiB a second) a page passes its bound by less than 100 MiB before it is ended.
  static constexpr std::chrono::milliseconds kInterval{250};

  // A page is shown, with the process's private memory at `used`.
  void page_shown(std::uint64_t used);
  // No page is shown: there is nothing to end.
  void nothing_shown();
  // A reading of the process's private memory: the excess, once, when the page shown has taken
  // the process past its bound.
  std::optional<UiMemoryExcess> reading(std::uint64_t used);
  // The bound of the page shown, if any.
  std::optional<std::uint64_t> bound() const { return bound_; }

  // The bound of a page shown when the process had `used`.
  static constexpr std::uint64_t bound_for(std::uint64_t used) {
    const std::uint64_t allowed = used + kAllowance < kCeiling ? used + kAllowance : kCeiling;
    return allowed > used + kLeastGrowth ? allowed : used + kLeastGrowth;
  }

 private:
  std::optional<std::uint64_t> bound_;  // none: nothing shown, or its page already ended
};

}  // namespace yf
