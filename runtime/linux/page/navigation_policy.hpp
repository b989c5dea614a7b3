// Where a view's navigations may go (yf::decide_navigation), whoever starts them: a page, the
// user's history keys, or a drop. A file or link dropped on a page is the page's to take as a
// drop; it never navigates the view.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

#include <yf/facility_services.hpp>

namespace yf::linux_layer {

class View;

// What a view's navigation policy keeps.
struct NavigationBounds {
  std::string local_origin;
  OpenerService* opener = nullptr;
  bool shows_remote = false;         // the view has committed a remote page
  const void* drag = nullptr;        // the drag whose addresses are kept, only compared
  std::vector<std::string> dragged;  // addresses that the drag over the view carries
  gint64 dropped_at = 0;             // when that drag was dropped (monotonic µs); 0 before
};

// Installed before the view's other navigation handlers: a refused navigation goes no further.
void install_navigation_policy(View& view, std::string local_origin, OpenerService* opener);

}  // namespace yf::linux_layer
