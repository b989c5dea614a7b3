// The web view of one window on the WebView2 engine: environment and controller made
// asynchronously, the local origin served from the page store, the command bridge, the guards
// that keep remote pages away from the local origin, and the engine's settings.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include <yf/config.hpp>
#include <yf/document_registry.hpp>
#include <yf/platform.hpp>
#include <yf/result.hpp>

#include "engine/engine_loader.hpp"
#include "engine/web_view_engine.hpp"

namespace yf::windows_layer {

// The runtime's library looked up and loaded again, for when the one in use was updated or
// removed.
using EngineLibraryReload = std::function<Result<const EngineLibrary*>()>;

// Starts making the web view; `events` says when it exists or why it could not be made. Its
// documents are numbered in `documents`, the process's registry, which must outlive the view.
Result<std::unique_ptr<EngineView>> start_webview2_view(const EngineLibrary& library,
                                                        EngineLibraryReload reload, HWND host,
                                                        const WindowDefinition& definition,
                                                        const WebViewSetup& setup,
                                                        DocumentRegistry& documents,
                                                        EngineViewEvents events);

}  // namespace yf::windows_layer
