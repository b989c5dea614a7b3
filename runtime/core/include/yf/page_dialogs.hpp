// A page's own dialogs (alert, confirm, prompt): after a few from one page, each offers the user
// to stop the page's dialogs, so that a page that shows them in a loop cannot hold the window.
#pragma once

namespace yf {

class PageDialogs {
 public:
  // Dialogs that a page shows before the way out is offered.
  static constexpr unsigned kShownPlainly = 2;

  enum class Next { show, show_with_way_out, answer_unseen };

  // What to do with the page's next dialog.
  Next next() {
    if (stopped_) return Next::answer_unseen;
    return ++shown_ > kShownPlainly ? Next::show_with_way_out : Next::show;
  }
  // The user chose to stop this page's dialogs.
  void stop() { stopped_ = true; }
  // Another page is in the view: it starts afresh.
  void new_page() { *this = PageDialogs(); }

 private:
  unsigned shown_ = 0;
  bool stopped_ = false;
};

}  // namespace yf
