// The C++ declarations of the web-view engine's COM interfaces, rendered from the ABI data kept in
// runtime/windows/engine/engine_abi.json (interfaces with IID, base, first slot and own methods in
// vtable order; enums with their values). The data is checked while rendering, so a slot out of
// place or a malformed IID cannot reach the build.
#pragma once

#include <string>
#include <string_view>

#include <yf/result.hpp>

namespace yf::tools {

// The header text, or why the data is inconsistent: a base that is neither IUnknown nor declared
// before, a first slot that is not the base's slot count, an IID that is not a GUID, an enum type
// used by a method but not declared, a name declared twice.
Result<std::string> render_engine_abi_header(std::string_view json);

// For implementing the engine's side in tests: for each interface, `<Name>Stub`, which answers
// E_NOTIMPL from every method of its own that a derived class does not override.
Result<std::string> render_engine_abi_stubs(std::string_view json);

}  // namespace yf::tools
