// Names under which downloads are saved: one cleaned-up file name made from what a server or a
// page suggests, and the numbered names tried when that name is taken.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace yf {

// The name of a download that suggests nothing usable.
inline constexpr std::string_view kUnnamedDownload = "下载";
// Room is left below the file system's 255 bytes for a number and a temporary suffix.
inline constexpr std::size_t kMaxDownloadNameBytes = 200;

// A single file name: the last part of a path (`/` or `\`), valid UTF-8, without control,
// direction-changing or reserved characters, without leading or trailing dots and spaces (so
// never hidden, never "." or ".."), at most kMaxDownloadNameBytes long with its extension kept.
std::string clean_download_name(std::string_view suggested);

// A data: address at most this long may be downloaded (about 12 MiB of image in base64): the whole
// address is copied on its way from the page, a few times.
inline constexpr std::size_t kMaxDataAddressBytes = 16 * 1024 * 1024;

// The name for a download of a data: address, whose text is no name: "图片" with the extension
// of its image type ("图片.png"), "图片" for an image type without one, "下载" for other types.
std::string data_download_name(std::string_view address);

// `name` for 0, otherwise the number in brackets before the extension: "名称 (1).zip".
std::string numbered_download_name(std::string_view name, unsigned number);

}  // namespace yf
