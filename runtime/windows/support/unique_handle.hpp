// Owners of Windows handles: each releases its handle with the matching call when it goes.
#pragma once

#include <windows.h>

#include <utility>

namespace yf::windows_layer {

template <typename Handle, typename Release>
class UniqueHandleOf {
 public:
  UniqueHandleOf() = default;
  explicit UniqueHandleOf(Handle handle) : handle_(handle) {}
  ~UniqueHandleOf() { reset(); }
  UniqueHandleOf(UniqueHandleOf&& other) noexcept : handle_(other.release()) {}
  UniqueHandleOf& operator=(UniqueHandleOf&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandleOf(const UniqueHandleOf&) = delete;
  UniqueHandleOf& operator=(const UniqueHandleOf&) = delete;

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  Handle release() { return std::exchange(handle_, nullptr); }
  void reset(Handle handle = nullptr) {
    if (Handle old = std::exchange(handle_, handle)) Release{}(old);
  }

 private:
  Handle handle_ = nullptr;
};

struct CloseKernelHandle {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
struct DestroyWindowHandle {
  void operator()(HWND window) const { DestroyWindow(window); }
};
struct DestroyMenuHandle {
  void operator()(HMENU menu) const { DestroyMenu(menu); }
};
struct DestroyIconHandle {
  void operator()(HICON icon) const { DestroyIcon(icon); }
};
struct DeleteGdiObject {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
struct FreeModule {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
struct CloseRegistryKey {
  void operator()(HKEY key) const { RegCloseKey(key); }
};

// Kernel objects that use null for "none" (mutexes, threads); not for file handles.
using UniqueHandle = UniqueHandleOf<HANDLE, CloseKernelHandle>;
using UniqueWindow = UniqueHandleOf<HWND, DestroyWindowHandle>;
using UniqueMenu = UniqueHandleOf<HMENU, DestroyMenuHandle>;
using UniqueIcon = UniqueHandleOf<HICON, DestroyIconHandle>;
using UniqueBitmap = UniqueHandleOf<HBITMAP, DeleteGdiObject>;
using UniqueBrush = UniqueHandleOf<HBRUSH, DeleteGdiObject>;
using UniqueFont = UniqueHandleOf<HFONT, DeleteGdiObject>;
using UniqueRegistryKey = UniqueHandleOf<HKEY, CloseRegistryKey>;
// Libraries loaded by the program itself (LoadLibrary), freed when the owner goes.
using UniqueModule = UniqueHandleOf<HMODULE, FreeModule>;

}  // namespace yf::windows_layer
