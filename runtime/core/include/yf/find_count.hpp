// What the find bar says about the matches of its text. The engine counts and highlights at most
// kFindMatchLimit of them: marking every match of one letter on a long page stops the page for
// minutes.
#pragma once

#include <cstdint>
#include <string>

namespace yf {

inline constexpr std::uint32_t kFindMatchLimit = 1000;

// "没有找到", "共 N 处", or "1000+ 处" past the limit (the engine reports a count over its limit
// as any larger number).
std::string find_count_text(std::uint64_t count);

}  // namespace yf
