/*
 * Words a match count for display; a count equal to kFindMatchLimit is still shown as exact.
 */
#include <yf/find_count.hpp>

namespace yf {

std::string find_count_text(std::uint64_t count) {
  if (count == 0) return "没有找到";
  if (count > kFindMatchLimit) return std::to_string(kFindMatchLimit) + "+ 处";
  return "共 " + std::to_string(count) + " 处";
}

}  // namespace yf
