#include "resource_table.hpp"

namespace yf::commands {

ResourceId ResourceTable::add(Entry entry) {
  const ResourceId id = next_id_++;
  entries_.emplace(id, std::move(entry));
  return id;
}

Result<ResourceTable::Entry> ResourceTable::remove(ResourceId id) {
  auto found = entries_.find(id);
  if (found == entries_.end()) return Error{"no native object has handle " + std::to_string(id)};
  Entry entry = std::move(found->second);
  entries_.erase(found);
  return entry;
}

std::string ResourceTable::kind_of(const Entry& entry) {
  return std::visit([](const auto& object) { return kind_name(object.get()); }, entry);
}

}  // namespace yf::commands
