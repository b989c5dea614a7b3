// The editing commands of menus as scripts of the page: the engine has no editing call of its
// own, and a document carries its own editing commands out.
#pragma once

#include <string>

#include <yf/result.hpp>
#include <yf/window.hpp>

namespace yf::windows_layer {

// A script whose result is true when the focused document carried the command out. Paste puts
// the clipboard's text in as if typed: a page's script may not read the clipboard itself.
Result<std::wstring> editing_script(EditingCommand command);

const char* editing_command_name(EditingCommand command);

}  // namespace yf::windows_layer
