// The task dialog that says the WebView2 Runtime cannot be used and where to get it.
#pragma once

namespace yf::windows_layer {

inline constexpr char kMissingRuntimeText[] = "Could not find the WebView2 Runtime.";

// Returns once the user has closed the dialog.
void show_missing_runtime_dialog();

}  // namespace yf::windows_layer
