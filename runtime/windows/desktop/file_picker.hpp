// The open and save pickers: the shell's common item dialogs.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include <yf/facility_services.hpp>
#include <yf/result.hpp>

namespace yf::windows_layer {

// Shows the picker modal to `owner`; nothing when the user cancelled.
Result<std::optional<std::vector<std::string>>> run_file_picker(const FilePicker& picker,
                                                                HWND owner);

}  // namespace yf::windows_layer
