// A document's scope: an answer reaches its document only while the document is open, once; when
// the scope closes, the document's number closes with it and every answer still owed is dropped
// with what it holds, even one that a command tries to give while the document is released.
#include <yf/document_scope.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace yf {
namespace {

struct Fixture {
  DocumentRegistry documents;
  CommandRegistry commands;
  std::vector<std::string> heard;  // answers and events that reached the document
  std::optional<DocumentScope> scope{std::in_place, documents,
                                     [this](std::string_view event, const Json&) {
                                       heard.push_back("event " + std::string(event));
                                     },
                                     &commands};

  DocumentScope::Answer recorder() {
    return [this](const Result<Json>& result) {
      heard.push_back(result ? "answer " + result.value().dump()
                             : "error " + result.error().message);
    };
  }
};

TEST(DocumentScope, AnswersEachCallOnceWhileTheDocumentIsOpen) {
  Fixture f;
  Reply first = f.scope->reply_to(f.recorder());
  Reply second = f.scope->reply_to(f.recorder());
  second(Error{"refused"});
  first(Json(1));
  first(Json(2));  // a command that answers twice
  f.documents.deliver(f.scope->id(), "tick", nullptr);
  EXPECT_EQ(f.heard, (std::vector<std::string>{"error refused", "answer 1", "event tick"}));
}

TEST(DocumentScope, ClosingDropsEveryAnswerStillOwedAndWhatItHolds) {
  Fixture f;
  const DocumentId id = f.scope->id();
  auto engine_reply = std::make_shared<int>(0);  // stands for the engine's reply object
  const std::weak_ptr<int> held = engine_reply;
  Reply owed = f.scope->reply_to([f = &f, engine_reply = std::move(engine_reply)](
                                     const Result<Json>&) { f->heard.push_back("answered"); });
  // A command whose clean-up answers the calls of a gone page, as a dialog that closes would.
  Reply during_release = f.scope->reply_to(f.recorder());
  f.commands.on_page_gone([&](DocumentId gone) {
    if (gone == id) during_release(Error{"page gone"});
  });

  f.scope.reset();
  EXPECT_TRUE(held.expired()) << "the engine's reply object outlived its document";
  EXPECT_FALSE(f.documents.is_open(id));
  owed(Json(1));
  f.documents.deliver(id, "tick", nullptr);
  EXPECT_TRUE(f.heard.empty()) << f.heard.front();
}

TEST(DocumentScope, EachScopeIsADocumentOfItsOwn) {
  Fixture f;
  const DocumentId first = f.scope->id();
  Reply old = f.scope->reply_to(f.recorder());
  f.scope.emplace(
      f.documents, [](std::string_view, const Json&) {}, &f.commands);
  EXPECT_NE(f.scope->id(), first);
  EXPECT_TRUE(f.documents.is_open(f.scope->id()));
  EXPECT_FALSE(f.documents.is_open(first));
  old(Json("late"));
  EXPECT_TRUE(f.heard.empty()) << "an answer reached the next document";
}

}  // namespace
}  // namespace yf
