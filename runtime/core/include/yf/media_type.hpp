// Media types of served files: sniffed from the content, else taken from the path's extension.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace yf {

std::string_view media_type_for(std::span<const std::uint8_t> content, std::string_view path);

}  // namespace yf
