#include <yf/document_scope.hpp>

#include <utility>

namespace yf {

DocumentScope::DocumentScope(DocumentRegistry& documents, DocumentRegistry::Delivery delivery,
                             const CommandRegistry* commands)
    : documents_(documents), id_(documents.open(std::move(delivery), commands)) {}

DocumentScope::~DocumentScope() {
  // The owed answers go first: a command that answers while the document's handles are released
  // reaches nobody.
  owed_.reset();
  documents_.close(id_);
}

Reply DocumentScope::reply_to(Answer answer) {
  const std::uint64_t key = owed_->next++;
  owed_->answers.emplace(key, std::move(answer));
  return [weak = std::weak_ptr<Owed>(owed_), key](Result<Json> result) {
    const auto owed = weak.lock();
    if (!owed) return;
    auto found = owed->answers.find(key);
    if (found == owed->answers.end()) return;
    const Answer answer = std::move(found->second);
    owed->answers.erase(found);
    answer(result);
  };
}

}  // namespace yf
