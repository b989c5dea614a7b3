#include "support/wide_text.hpp"

#include <memory>

namespace yf::windows_layer {
namespace {

struct LocalFreeDeleter {
  void operator()(void* memory) const { LocalFree(memory); }
};

}  // namespace

std::string system_message(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  const std::unique_ptr<wchar_t, LocalFreeDeleter> owner(text);
  std::wstring_view message(text ? text : L"", length);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
    message.remove_suffix(1);
  std::string result = message.empty() ? "error" : narrow(message);
  return result + " (" + std::to_string(error) + ")";
}

}  // namespace yf::windows_layer
