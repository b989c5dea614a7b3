/*
 * Hands out increasing numbers for native objects and moves the objects back out to the caller on
 * removal, so that the caller decides when its reference ends.
 */
#include "resource_table.hpp"

namespace yf::commands {

ResourceId ResourceTable::add(Entry entry, PageRef owner) {
  const ResourceId id = next_id_++;
  entries_.emplace(id, Held{std::move(entry), std::move(owner)});
  return id;
}

Result<ResourceTable::Entry> ResourceTable::remove(ResourceId id) {
  auto found = entries_.find(id);
  if (found == entries_.end()) return Error{"no native object has handle " + std::to_string(id)};
  Entry entry = std::move(found->second.entry);
  entries_.erase(found);
  return entry;
}

std::vector<ResourceTable::Entry> ResourceTable::remove_owned_by(DocumentId owner) {
  std::vector<Entry> removed;
  // The predicate moves each matching object into `removed` before its entry is erased; entries of
  // other documents stay untouched.
  std::erase_if(entries_, [&](auto& item) {
    if (item.second.owner.document != owner) return false;
    removed.push_back(std::move(item.second.entry));
    return true;
  });
  return removed;
}

std::string ResourceTable::kind_of(const Entry& entry) {
  return std::visit([](const auto& object) { return kind_name(object.get()); }, entry);
}

}  // namespace yf::commands
