// One open document as a page bridge keeps it: its number in the process's registry and the
// answers it is still owed. A call is answered only while its document is open. Closing the scope
// (destroying it) closes the number, which has the document's handles, listeners and menus
// released, and drops every answer still owed together with whatever it holds of the engine; a
// command that answers later reaches nobody.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include <yf/command.hpp>
#include <yf/document_registry.hpp>

namespace yf {

class DocumentScope {
 public:
  using Answer = std::function<void(const Result<Json>&)>;

  // Opens a document in `documents`, which must outlive the scope; its events go to `delivery`,
  // and `commands` (may be null) hears when it has gone.
  DocumentScope(DocumentRegistry& documents, DocumentRegistry::Delivery delivery,
                const CommandRegistry* commands);
  ~DocumentScope();
  DocumentScope(const DocumentScope&) = delete;
  DocumentScope& operator=(const DocumentScope&) = delete;

  DocumentId id() const { return id_; }

  // The reply for one call of the document: it hands the result to `answer` once, if the scope is
  // still open by then, and does nothing otherwise.
  Reply reply_to(Answer answer);

 private:
  struct Owed {
    std::map<std::uint64_t, Answer> answers;
    std::uint64_t next = 0;
  };

  DocumentRegistry& documents_;
  DocumentId id_;
  std::shared_ptr<Owed> owed_ = std::make_shared<Owed>();
};

}  // namespace yf
