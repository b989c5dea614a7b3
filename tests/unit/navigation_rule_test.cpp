/*
 * Runs decide_navigation and is_remote_document over tables of addresses. Each address given to
 * decide_navigation is judged in a view that has shown only local pages and in one that has shown
 * a remote page, both with and without a user's click. Local pages depend on the view's past, mail
 * and telephone links on the click; web pages and embedded documents load in either view, and
 * other schemes are refused.
 */
#include <yf/navigation_rule.hpp>

#include <gtest/gtest.h>

namespace yf {
namespace {

constexpr std::string_view kLocal = "yfapp://localhost";
using enum NavigationVerdict;

struct Case {
  std::string_view address;
  NavigationVerdict in_local_view;   // a view that has shown only local pages
  NavigationVerdict in_remote_view;  // a view that has shown a remote page
};

// The third value handed to decide_navigation tells whether the view has shown a remote page; the
// fourth is the click. The trace names both address and click, because the tables run each address
// twice.
void expect_verdicts(const Case& c, bool clicked) {
  SCOPED_TRACE(std::string(c.address) + (clicked ? " (clicked)" : ""));
  EXPECT_EQ(decide_navigation({c.address, kLocal, false, clicked}), c.in_local_view);
  EXPECT_EQ(decide_navigation({c.address, kLocal, true, clicked}), c.in_remote_view);
}

TEST(DecideNavigation, LocalPagesNeverEnterAViewThatShowedARemotePage) {
  const Case cases[] = {
      {"yfapp://localhost/index.html", load, refuse},
      {"yfapp://localhost/index.html?return=https%3A%2F%2Fs%2F&failed=0", load, refuse},
      {"yfapp://localhost", load, refuse},
      // Other spellings are no page the client serves (the engine lower-cases schemes), and
      // local all the same.
      {"YFAPP://localhost/index.html", refuse, refuse},
      {"yfapp://LOCALHOST/index.html", refuse, refuse},
      {"yfapp://localhost.evil.test/", refuse, refuse},
      {"yfapp:index.html", refuse, refuse},
  };
  for (const auto& c : cases)
    for (const bool clicked : {false, true}) expect_verdicts(c, clicked);
}

TEST(DecideNavigation, WebPagesAndWhatDocumentsEmbedLoad) {
  const Case cases[] = {
      {"https://bbs.example.test/t/1", load, load},
      {"HTTP://127.0.0.1:47611/", load, load},
      {"data:text/html,<p>x</p>", load, load},
      {"blob:https://bbs.example.test/1f0e", load, load},
      {"about:blank", load, load},
      {"about:blank#3", load, load},
      {"about:srcdoc", load, load},
  };
  for (const auto& c : cases)
    for (const bool clicked : {false, true}) expect_verdicts(c, clicked);
}

TEST(DecideNavigation, SchemesTheClientDoesNotServeAreRefused) {
  // `about:blankx` marks the edge of what loads: a fragment may follow `about:blank`, as in
  // `about:blank#3`, but a longer name is a different page.
  const Case cases[] = {
      {"file:///home/user/.ssh/id_rsa", refuse, refuse},
      {"view-source:https://bbs.example.test/", refuse, refuse},
      {"resource:///org/webkit/inspector/UserInterface/Main.html", refuse, refuse},
      {"about:gpu", refuse, refuse},
      {"about:blankx", refuse, refuse},
      {"ssh://host", refuse, refuse},
      {"smb://server/share", refuse, refuse},
      {"apt:firefox", refuse, refuse},
      {"javascript:alert(1)", refuse, refuse},
      {"no-scheme-at-all", refuse, refuse},
      {":nothing", refuse, refuse},
      {"", refuse, refuse},
  };
  for (const auto& c : cases)
    for (const bool clicked : {false, true}) expect_verdicts(c, clicked);
}

TEST(DecideNavigation, MailAndTelephoneLinksOpenOutsideOnlyWhenAUserClicked) {
  for (const std::string_view address :
       {"mailto:admin@example.test", "tel:+861012345678", "MAILTO:admin@example.test"}) {
    expect_verdicts({address, open_outside, open_outside}, /*clicked=*/true);
    expect_verdicts({address, refuse, refuse}, /*clicked=*/false);
  }
}

// Loading in every view does not make an address remote: `data:` and `about:blank` both load
// everywhere, yet only the first counts as a remote document.
TEST(IsRemoteDocument, EverythingButLocalPagesAndEmptyDocuments) {
  const struct {
    std::string_view address;
    bool remote;
  } cases[] = {
      {"https://bbs.example.test/", true},
      {"http://127.0.0.1:47611/t/1", true},
      {"data:text/html,x", true},  // a remote page's own making
      {"yfapp://localhost/index.html?return=x", false},
      {"about:blank", false},
      {"about:srcdoc", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(is_remote_document(c.address, kLocal), c.remote);
  }
}

}  // namespace
}  // namespace yf
