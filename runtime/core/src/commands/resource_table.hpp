// Native objects that pages hold by number: images, menus and menu items, tray icons. The table
// owns them until a page releases one ("resources|close"), the document that got the handle goes
// (navigated away, its web view destroyed) or the application exits.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <yf/image.hpp>
#include <yf/result.hpp>

#include "page_ref.hpp"

namespace yf::commands {

using ResourceId = std::uint32_t;

struct MenuNode;
struct TrayResource;

struct ImageResource {
  RgbaImage image;
};

class ResourceTable {
 public:
  using Entry = std::variant<std::shared_ptr<ImageResource>, std::shared_ptr<MenuNode>,
                             std::shared_ptr<TrayResource>>;

  // A new handle for `entry`, held by the document `owner`.
  ResourceId add(Entry entry, PageRef owner);

  // The object behind `id` when it is of type T; otherwise an error naming what it is.
  template <typename T>
  Result<std::shared_ptr<T>> get(ResourceId id) const {
    auto found = entries_.find(id);
    if (found == entries_.end()) return Error{"no native object has handle " + std::to_string(id)};
    if (auto* object = std::get_if<std::shared_ptr<T>>(&found->second.entry)) return *object;
    return Error{"handle " + std::to_string(id) + " is " + kind_of(found->second.entry) + ", not " +
                 kind_name(static_cast<T*>(nullptr))};
  }

  // The handle of an object already in the table, or a new one for it held by `owner`.
  template <typename T>
  ResourceId handle_of(const std::shared_ptr<T>& object, const PageRef& owner) {
    for (const auto& [id, held] : entries_)
      if (auto* same = std::get_if<std::shared_ptr<T>>(&held.entry); same && *same == object)
        return id;
    return add(object, owner);
  }

  // The object stays alive while something else holds it (a menu inside another menu).
  Result<Entry> remove(ResourceId id);
  // Takes out every handle that `owner` holds; the caller lets go of the objects.
  std::vector<Entry> remove_owned_by(DocumentId owner);
  bool contains(ResourceId id) const { return entries_.contains(id); }
  std::size_t size() const { return entries_.size(); }

 private:
  static std::string kind_of(const Entry& entry);
  static std::string kind_name(ImageResource*) { return "an image"; }
  static std::string kind_name(MenuNode*) { return "a menu or menu item"; }
  static std::string kind_name(TrayResource*) { return "a tray icon"; }

  struct Held {
    Entry entry;
    PageRef owner;
  };
  std::map<ResourceId, Held> entries_;
  ResourceId next_id_ = 1;
};

}  // namespace yf::commands
