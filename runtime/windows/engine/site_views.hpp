// The web view of one window on the WebView2 engine: the window's engine views (engine/view.cpp),
// a landing view and a site view in the environment they share (engine/environment.cpp), wired to
// SiteViewFlow, which decides which of them shows when (yf/site_view_flow.hpp).
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include <yf/config.hpp>
#include <yf/document_registry.hpp>
#include <yf/platform.hpp>
#include <yf/result.hpp>

#include "engine/engine_loader.hpp"
#include "engine/environment.hpp"
#include "engine/web_view_engine.hpp"
#include "page/presses.hpp"

namespace yf::windows_layer {

// Starts making the web view; `events` says when it exists or why it could not be made. Its
// documents are numbered in `documents`, the process's registry, which must outlive the view, as
// must `presses`, the user's presses that let its pages open outside (none: nothing opens).
Result<std::unique_ptr<EngineView>> start_webview2_view(
    const EngineLibrary& library, EngineLibraryReload reload, HWND host,
    const WindowDefinition& definition, const WebViewSetup& setup, DocumentRegistry& documents,
    UserPresses* presses, EngineViewEvents events);

}  // namespace yf::windows_layer
