// Owners for what COM hands out: interface pointers (one reference each) and strings allocated
// with the COM task allocator.
#pragma once

#include <windows.h>

#include <objbase.h>

#include <string>
#include <utility>

#include "engine_abi.gen.hpp"

namespace yf::windows_layer {

// Holds one reference to a COM interface and releases it when it goes.
template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over a reference the caller already owns.
  static ComPtr adopt(Interface* pointer) {
    ComPtr owned;
    owned.pointer_ = pointer;
    return owned;
  }
  // Adds a reference of its own.
  static ComPtr share(Interface* pointer) {
    if (pointer) pointer->AddRef();
    return adopt(pointer);
  }
  ~ComPtr() { reset(); }
  ComPtr(const ComPtr& other) : pointer_(other.pointer_) {
    if (pointer_) pointer_->AddRef();
  }
  ComPtr& operator=(const ComPtr& other) {
    if (this != &other) *this = share(other.pointer_);
    return *this;
  }
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      reset();
      pointer_ = std::exchange(other.pointer_, nullptr);
    }
    return *this;
  }

  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // For out-parameters: releases what is held and lends the slot.
  Interface** put() {
    reset();
    return &pointer_;
  }
  void reset() {
    if (auto* old = std::exchange(pointer_, nullptr)) old->Release();
  }
  // Another interface of the same object, or nothing where the object lacks it.
  template <typename Other>
  ComPtr<Other> query() const {
    ComPtr<Other> other;
    if (pointer_)
      pointer_->QueryInterface(*engine_abi::kInterfaceId<Other>,
                               reinterpret_cast<void**>(other.put()));
    return other;
  }

 private:
  Interface* pointer_ = nullptr;
};

// A string the engine allocated with the COM task allocator; freed with CoTaskMemFree.
class CoTaskString {
 public:
  CoTaskString() = default;
  ~CoTaskString() { CoTaskMemFree(text_); }
  CoTaskString(const CoTaskString&) = delete;
  CoTaskString& operator=(const CoTaskString&) = delete;
  LPWSTR* put() {
    CoTaskMemFree(std::exchange(text_, nullptr));
    return &text_;
  }
  std::wstring_view view() const { return text_ ? std::wstring_view(text_) : std::wstring_view(); }

 private:
  LPWSTR text_ = nullptr;
};

}  // namespace yf::windows_layer
