/*
 * Checks that a page's dialogs are shown plainly twice, then with a way out until stop() is
 * called, after which next() answers them unseen until new_page() allows them again.
 */
#include <yf/page_dialogs.hpp>

#include <gtest/gtest.h>

namespace yf {
namespace {

using Next = PageDialogs::Next;

TEST(PageDialogs, OffersAWayOutAfterAFewAndKeepsToTheChoice) {
  PageDialogs dialogs;
  EXPECT_EQ(dialogs.next(), Next::show);
  EXPECT_EQ(dialogs.next(), Next::show);
  EXPECT_EQ(dialogs.next(), Next::show_with_way_out);
  EXPECT_EQ(dialogs.next(), Next::show_with_way_out);  // declined: offered again
  dialogs.stop();
  EXPECT_EQ(dialogs.next(), Next::answer_unseen);
  EXPECT_EQ(dialogs.next(), Next::answer_unseen);
  dialogs.new_page();
  EXPECT_EQ(dialogs.next(), Next::show);
}

}  // namespace
}  // namespace yf
