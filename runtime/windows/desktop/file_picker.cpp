#include "desktop/file_picker.hpp"

#include <shobjidl.h>
#include <wrl/client.h>

#include <memory>
#include <string>
#include <vector>

#include "support/com_scope.hpp"
#include "support/wide_text.hpp"

namespace yf::windows_layer {
namespace {

using Microsoft::WRL::ComPtr;
using Chosen = std::optional<std::vector<std::string>>;

struct CoTaskMemFreeDeleter {
  void operator()(void* memory) const { CoTaskMemFree(memory); }
};

Error failure(std::string_view what, HRESULT result) {
  return Error{std::string(what) + " (" + hresult_code(result) + ")"};
}

Result<std::string> path_of(IShellItem& item) {
  wchar_t* raw = nullptr;
  const HRESULT result = item.GetDisplayName(SIGDN_FILESYSPATH, &raw);
  const std::unique_ptr<wchar_t, CoTaskMemFreeDeleter> path(raw);
  if (FAILED(result) || !path) return failure("the chosen item is no file", result);
  return narrow(path.get());
}

ComPtr<IShellItem> folder_item(const std::wstring& path) {
  ComPtr<IShellItem> item;
  if (FAILED(SHCreateItemFromParsingName(path.c_str(), nullptr, IID_PPV_ARGS(&item)))) return {};
  return item;
}

// A folder opens in it; for saving, a file path opens its folder with the name filled in.
void apply_default_path(IFileDialog& dialog, const FilePicker& picker) {
  if (picker.default_path.empty()) return;
  std::wstring path = widen(picker.default_path);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  const bool is_folder =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (picker.mode == FilePicker::Mode::save && !is_folder) {
    const auto separator = path.find_last_of(L"\\/");
    dialog.SetFileName(path.substr(separator == std::wstring::npos ? 0 : separator + 1).c_str());
    if (separator == std::wstring::npos) return;
    path.resize(separator);
  }
  if (auto folder = folder_item(path)) dialog.SetFolder(folder.Get());
}

Result<void> apply_filters(IFileDialog& dialog, const std::vector<FileFilter>& filters) {
  if (filters.empty()) return success();
  std::vector<std::wstring> names, patterns;
  for (const FileFilter& filter : filters) {
    std::wstring pattern;
    for (const std::string& extension : filter.extensions)
      pattern += (pattern.empty() ? L"*." : L";*.") + widen(extension);
    names.push_back(widen(filter.name));
    patterns.push_back(pattern.empty() ? L"*.*" : pattern);
  }
  std::vector<COMDLG_FILTERSPEC> specs;
  for (std::size_t i = 0; i < filters.size(); ++i)
    specs.push_back({names[i].c_str(), patterns[i].c_str()});
  const HRESULT result = dialog.SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
  if (FAILED(result)) return failure("the picker refused its filters", result);
  return success();
}

Result<Chosen> results_of(IFileOpenDialog& dialog) {
  ComPtr<IShellItemArray> items;
  HRESULT result = dialog.GetResults(&items);
  if (FAILED(result)) return failure("the picker gave no result", result);
  DWORD count = 0;
  items->GetCount(&count);
  std::vector<std::string> paths;
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<IShellItem> item;
    if (FAILED(result = items->GetItemAt(i, &item)))
      return failure("the picker gave no result", result);
    auto path = path_of(*item.Get());
    if (!path) return path.error();
    paths.push_back(std::move(*path));
  }
  return Chosen(std::move(paths));
}

}  // namespace

Result<Chosen> run_file_picker(const FilePicker& picker, HWND owner) {
  const ComScope com;
  if (!com.usable()) return Error{"the file picker cannot be shown on this thread"};
  const bool save = picker.mode == FilePicker::Mode::save;
  ComPtr<IFileDialog> dialog;
  HRESULT result = CoCreateInstance(save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr,
                                    CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog));
  if (FAILED(result)) return failure("the system has no file picker", result);

  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  options |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
  if (save) options |= FOS_OVERWRITEPROMPT;
  if (!save && picker.multiple) options |= FOS_ALLOWMULTISELECT;
  if (!save && picker.directory) options |= FOS_PICKFOLDERS;
  if (!save && !picker.directory) options |= FOS_FILEMUSTEXIST;
  dialog->SetOptions(options);
  if (!picker.title.empty()) dialog->SetTitle(widen(picker.title).c_str());
  if (auto filtered = apply_filters(*dialog.Get(), picker.filters); !filtered)
    return filtered.error();
  apply_default_path(*dialog.Get(), picker);

  result = dialog->Show(owner);
  if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return Chosen{};
  if (FAILED(result)) return failure("the file picker failed", result);
  if (!save) {
    ComPtr<IFileOpenDialog> open;
    if (FAILED(result = dialog.As(&open))) return failure("the picker gave no result", result);
    return results_of(*open.Get());
  }
  ComPtr<IShellItem> item;
  if (FAILED(result = dialog->GetResult(&item)))
    return failure("the picker gave no result", result);
  auto path = path_of(*item.Get());
  if (!path) return path.error();
  return Chosen(std::vector<std::string>{std::move(*path)});
}

}  // namespace yf::windows_layer
