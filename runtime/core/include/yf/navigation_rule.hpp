// Where a web view of the window may go. A view loads web pages (http, https) and what documents
// embed (data:, blob:, about:blank, about:srcdoc); the local origin only in a view that has never
// shown a remote page, so that neither a drop, nor history, nor a page brings a page with command
// rights behind or in place of a remote one; links of the schemes that open outside and are no
// web addresses (mail, telephone: kExternalSchemes) open with the system's handler when a user
// clicked them; everything else (file:, view-source:, the engine's resource:
// pages, other about: pages, ssh:, smb:, apt:, …) is refused without an error page.
#pragma once

#include <string_view>

namespace yf {

enum class NavigationVerdict { load, open_outside, refuse };

struct NavigationRequest {
  std::string_view address;
  std::string_view local_origin;   // "scheme://host" of the pages served from the executable
  bool view_shows_remote = false;  // the view has committed a page of another origin
  bool clicked_by_user = false;    // a link activated by a user's own click or key press
};

NavigationVerdict decide_navigation(const NavigationRequest& request);

// Whether a committed document at `address` is a remote page: neither on the local scheme nor one
// of the engine's empty documents.
bool is_remote_document(std::string_view address, std::string_view local_origin);

}  // namespace yf
