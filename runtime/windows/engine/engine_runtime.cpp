#include "engine/engine_runtime.hpp"

#include <windows.h>

#include <array>
#include <string_view>

#include <yf/engine_location.hpp>

#include "support/unique_handle.hpp"
#include "support/wide_text.hpp"

namespace yf::windows_layer {
namespace {

// The runtime's client key of the update service; its value "pv" holds the installed version.
constexpr wchar_t kClientKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kVersionValue[] = L"pv";
// Its client-state key, in the same hive and view; "EBWebView" holds the version's folder.
constexpr wchar_t kClientStateKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kFolderValue[] = L"EBWebView";
constexpr wchar_t kRuntimeExecutable[] = L"msedgewebview2.exe";

struct Registration {
  HKEY root;
  REGSAM view;  // per-machine registrations live in the 32-bit view of the registry
  std::string_view source;
};

std::optional<std::wstring> registry_text(const Registration& where, const wchar_t* key_name,
                                          const wchar_t* value_name) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(where.root, key_name, 0, KEY_QUERY_VALUE | where.view, &opened) !=
      ERROR_SUCCESS)
    return std::nullopt;
  const UniqueRegistryKey key(opened);
  std::array<wchar_t, MAX_PATH + 1> buffer{};
  DWORD size = sizeof(buffer) - sizeof(wchar_t);  // room for a terminator the value may lack
  DWORD type = 0;
  if (RegQueryValueExW(key.get(), value_name, nullptr, &type,
                       reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return std::nullopt;
  std::wstring_view text(buffer.data(), size / sizeof(wchar_t));
  return std::wstring(text.substr(0, text.find(L'\0')));
}

std::optional<EngineRuntime> registered_runtime(const Registration& where) {
  const auto version = registry_text(where, kClientKey, kVersionValue);
  // An uninstalled runtime may leave its key behind with an empty or zero version.
  if (!version || version->empty() || *version == L"0.0.0.0") return std::nullopt;
  return EngineRuntime{narrow(*version), std::string(where.source),
                       registry_text(where, kClientStateKey, kFolderValue).value_or(L""), false};
}

std::optional<std::wstring> environment_variable(std::string_view name) {
  const std::wstring wide_name = widen(name);
  const DWORD length = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (length == 0) return std::nullopt;
  std::wstring value(length, L'\0');
  const DWORD written = GetEnvironmentVariableW(wide_name.c_str(), value.data(), length);
  if (written == 0 || written >= length) return std::nullopt;
  value.resize(written);
  return value;
}

}  // namespace

std::optional<EngineRuntime> find_engine_runtime() {
  if (auto folder = environment_variable(kEngineFolderVariable); folder && !folder->empty()) {
    const std::wstring executable = *folder + L"\\" + kRuntimeExecutable;
    if (GetFileAttributesW(executable.c_str()) != INVALID_FILE_ATTRIBUTES)
      return EngineRuntime{"", "in " + narrow(*folder), *folder, true};
  }
  // The predefined keys are pointers made from numbers, so this table cannot be constexpr.
  const std::array registrations{
      Registration{HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, "per machine"},
      Registration{HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY, "per machine"},
      Registration{HKEY_CURRENT_USER, 0, "per user"},
  };
  for (const Registration& where : registrations)
    if (auto runtime = registered_runtime(where)) return runtime;
  return std::nullopt;
}

}  // namespace yf::windows_layer
