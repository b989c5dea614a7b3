// The notification facility: desktop notifications shown through the platform's notification
// service, the list of those still shown, action types, channels, and listeners that receive
// the actions and closings as page events.
#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include <yf/facility.hpp>
#include <yf/page_scripts.hpp>
#include <yf/platform.hpp>

#include "json_args.hpp"

namespace yf {
namespace {

constexpr std::string_view kActionEvent = "notification://action";
constexpr std::string_view kClosedEvent = "notification://closed";

// Ties the two numbers of a notification together: the service knows it by server_id, while pages
// know it by the id that keys active_ and is repeated in the description.
struct Shown {
  std::uint32_t server_id = 0;
  Json description;  // what the page asked for, with its id
};

// One instance serves every page, so ids, action types and channels are shared between them. The
// handlers and the service callbacks capture this, so the facility has to outlive both.
class NotificationFacility final : public Facility {
 public:
  std::string_view id() const override { return "notification"; }

  Result<void> register_with(FacilityRegistration& registration) override {
    registration.page_scripts.push_back(scripts::kNotification);
    // The permission commands differ only in the shape of the answer: for "granted" they give that
    // text, true, or an object with the text under "display".
    const std::pair<const char*, CommandHandler> handlers[] = {
        {"request_permission", state_answer([](std::string s) { return Json(s); })},
        {"permission_state", state_answer([](std::string s) { return Json(s); })},
        {"is_permission_granted", state_answer([](std::string s) { return Json(s == "granted"); })},
        {"check_permissions", state_answer([](std::string s) {
           return Json{{"display", s}};
         })},
        {"notify", bind(&NotificationFacility::notify)},
        {"batch", bind(&NotificationFacility::batch)},
        {"cancel", [](CommandContext&, const Json&, Reply reply) { reply(Json(nullptr)); }},
        {"cancel_all", [](CommandContext&, const Json&, Reply reply) { reply(Json(nullptr)); }},
        {"get_pending", [](CommandContext&, const Json&, Reply reply) { reply(Json::array()); }},
        {"get_active", bind(&NotificationFacility::get_active)},
        {"remove_active", bind(&NotificationFacility::remove_active)},
        {"register_action_types", bind(&NotificationFacility::register_action_types)},
        {"register_listener", bind(&NotificationFacility::register_listener)},
        {"remove_listener", bind(&NotificationFacility::remove_listener)},
        {"create_channel", bind(&NotificationFacility::create_channel)},
        {"delete_channel", bind(&NotificationFacility::delete_channel)},
        {"list_channels", bind(&NotificationFacility::list_channels)},
    };
    for (const auto& [name, handler] : handlers)
      if (auto added = registration.commands.add(std::string("notification|") + name, handler);
          !added)
        return added;
    // Without this the set would keep documents that no longer exist; a page need not call
    // remove_listener before it goes.
    registration.commands.on_page_gone([this](DocumentId document) { listeners_.erase(document); });
    return success();
  }

  Result<FacilityStart> init(App&, Platform& platform) override {
    // A missing service does not stop the start. The commands stay registered, and those that need
    // the service answer with an error.
    if (NotificationService* service = platform.notifications()) {
      service->observe({
          .on_action = [this](std::uint32_t server_id,
                              std::string action) { on_action(server_id, std::move(action)); },
          .on_closed = [this](std::uint32_t server_id) { on_closed(server_id); },
      });
    }
    return FacilityStart::proceed;
  }

 private:
  using Member = void (NotificationFacility::*)(CommandContext&, const Json&, Reply&);

  // Adapts a member function to a command handler. The member gets a reference to the handler's
  // own reply, which ends with the call, so it must answer before it returns or take a copy.
  CommandHandler bind(Member member) {
    return [this, member](CommandContext& context, const Json& args, Reply reply) {
      (this->*member)(context, args, reply);
    };
  }

  // Local pages may show notifications wherever a notification server answers; there is no
  // prompt on this platform, so the state is settled at once.
  static CommandHandler state_answer(Json (*render)(std::string)) {
    return [render](CommandContext& context, const Json&, Reply reply) {
      NotificationService* service = context.platform.notifications();
      // A missing service and one that is not available both give "denied", so asking for the
      // permission never fails.
      reply(render(service && service->available() ? "granted" : "denied"));
    };
  }

  // Null means the error has been sent already; the caller just returns.
  static NotificationService* service(CommandContext& context, Reply& reply) {
    NotificationService* s = context.platform.notifications();
    if (!s) reply(Error{"notifications are not supported on this platform"});
    return s;
  }

  // Checks the whole description before it touches the desktop, so a faulty one neither closes an
  // old notification nor uses up an id. Used by notify for a single description and by batch for
  // each entry.
  Result<std::int64_t> show_one(NotificationService& service, const Json& description) {
    // Nothing is ever pending: notifications are shown at once, and a schedule is refused.
    if (description.is_object() && description.contains("schedule"))
      return Error{"scheduled notifications are not supported on this platform"};
    auto title = facilities::required_string(description, "title");
    if (!title) return title.error();
    auto body = facilities::optional_string(description, "body");
    if (!body) return body.error();
    auto icon = facilities::optional_string(description, "icon");
    if (!icon) return icon.error();
    auto action_type = facilities::optional_string(description, "action_type_id");
    if (!action_type) return action_type.error();
    auto given_id = facilities::member(description, "id", false);
    if (!given_id) return given_id.error();
    if (*given_id && !(*given_id)->is_number_integer())
      return Error{"argument 'id' must be an integer"};

    DesktopNotification shown{*title, body->value_or(""), icon->value_or(""), {}};
    // The type must have been registered before; its actions are copied, so registering the type
    // again later does not change a notification already shown.
    if (*action_type) {
      auto type = action_types_.find(**action_type);
      if (type == action_types_.end()) return Error{"unknown action type '" + **action_type + "'"};
      shown.actions = type->second;
    }
    // The counter moves only when the page gives no id, so the first two such notifications get 1
    // and 2.
    const std::int64_t id = *given_id ? (*given_id)->get<std::int64_t>() : next_id_++;
    // A page that reuses an id replaces its notification: the old one leaves the desktop too.
    if (auto replaced = active_.find(id); replaced != active_.end()) {
      // If the old one cannot be closed, its entry stays and the new one is not shown.
      if (auto closed = service.close(replaced->second.server_id); !closed) return closed.error();
      active_.erase(replaced);
    }
    auto server_id = service.show(shown);
    if (!server_id) return server_id.error();
    // The copy gets the id even when the page gave none, so get_active and the action event can
    // name it. Setting a key works here because reading the title has already proved the
    // description to be an object.
    Json kept = description;
    kept["id"] = id;
    active_[id] = Shown{*server_id, std::move(kept)};
    return id;
  }

  // The arguments themselves are the description; batch has them one level down, in a list.
  void notify(CommandContext& context, const Json& args, Reply& reply) {
    NotificationService* s = service(context, reply);
    if (!s) return;
    auto id = show_one(*s, args);
    reply(id ? Result<Json>(Json(*id)) : Result<Json>(id.error()));
  }

  void batch(CommandContext& context, const Json& args, Reply& reply) {
    auto list = facilities::member(args, "notifications", true);
    if (!list) return reply(list.error());
    if (!(*list)->is_array()) return reply(Error{"argument 'notifications' must be a list"});
    NotificationService* s = service(context, reply);
    if (!s) return;
    // Refused before the first is shown, so two entries on such a platform show nothing. A list of
    // one or none goes on.
    if (!s->shows_several() && (*list)->size() > 1)
      return reply(
          Error{"this platform shows one notification at a time: batches of several "
                "are not supported"});
    Json ids = Json::array();
    for (const Json& description : **list) {
      auto id = show_one(*s, description);
      // The first failure ends the batch and is the whole answer. Notifications shown before it
      // stay on the desktop and in active_, where get_active still lists them.
      if (!id) return reply(id.error());
      ids.push_back(*id);
    }
    reply(std::move(ids));
  }

  void get_active(CommandContext&, const Json&, Reply& reply) {
    Json list = Json::array();
    // The map is sorted by id, so the list comes in id order and not in the order of showing.
    for (const auto& [id, shown] : active_) list.push_back(shown.description);
    reply(std::move(list));
  }

  void remove_active(CommandContext& context, const Json& args, Reply& reply) {
    auto ids = read_ids(args);
    if (!ids) return reply(ids.error());
    NotificationService* s = service(context, reply);
    if (!s) return;
    for (std::int64_t id : *ids) {
      auto found = active_.find(id);
      // Unknown ids are skipped, so removing one that is already gone succeeds and the second 3 in
      // [3, 3] does nothing.
      if (found == active_.end()) continue;
      if (auto closed = s->close(found->second.server_id); !closed) return reply(closed.error());
      active_.erase(found);
    }
    reply(Json(nullptr));
  }

  // Reads all ids before the caller closes anything; one entry that is not an integer rejects the
  // list.
  static Result<std::vector<std::int64_t>> read_ids(const Json& args) {
    auto list = facilities::member(args, "ids", true);
    if (!list) return list.error();
    const Error bad{"argument 'ids' must be a list of integers"};
    if (!(*list)->is_array()) return bad;
    std::vector<std::int64_t> ids;
    for (const Json& id : **list) {
      if (!id.is_number_integer()) return bad;
      ids.push_back(id.get<std::int64_t>());
    }
    return ids;
  }

  void register_action_types(CommandContext&, const Json& args, Reply& reply) {
    auto types = facilities::member(args, "types", true);
    if (!types) return reply(types.error());
    const Error bad{"argument 'types' must be a list of { id, actions: [{ id, title }] }"};
    if (!(*types)->is_array()) return reply(bad);
    // Collected here first, so that a malformed entry further down leaves the registered types as
    // they were.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> read;
    for (const Json& type : **types) {
      if (!type.is_object() || !type.contains("id") || !type["id"].is_string() ||
          !type.contains("actions") || !type["actions"].is_array())
        return reply(bad);
      // A type id that occurs twice in one call gathers the actions of both entries.
      auto& actions = read[type["id"].get<std::string>()];
      for (const Json& a : type["actions"]) {
        if (!a.is_object() || !a.contains("id") || !a["id"].is_string() || !a.contains("title") ||
            !a["title"].is_string())
          return reply(bad);
        actions.emplace_back(a["id"].get<std::string>(), a["title"].get<std::string>());
      }
    }
    // Across calls a type is replaced, not extended; types that this call does not mention stay.
    for (auto& [id, actions] : read) action_types_[id] = std::move(actions);
    reply(Json(nullptr));
  }

  void register_listener(CommandContext& context, const Json&, Reply& reply) {
    if (!context.page_events) return reply(Error{"this page cannot receive events"});
    // Kept because the service callbacks come without a command context and need a way to reach
    // the pages.
    page_events_ = context.page_events;
    // A set, so a page that registers twice still gets each event once.
    listeners_.insert(context.caller.document);
    reply(Json(nullptr));
  }

  void remove_listener(CommandContext& context, const Json&, Reply& reply) {
    // Removing a page that never listened is no error.
    listeners_.erase(context.caller.document);
    reply(Json(nullptr));
  }

  void create_channel(CommandContext&, const Json& args, Reply& reply) {
    auto id = facilities::required_string(args, "id");
    if (!id) return reply(id.error());
    auto name = facilities::required_string(args, "name");
    if (!name) return reply(name.error());
    // Keeps the arguments whole, so list_channels gives back fields that are not checked here. An
    // id already in use overwrites its channel.
    channels_[*id] = args;
    reply(Json(nullptr));
  }

  void delete_channel(CommandContext&, const Json& args, Reply& reply) {
    auto id = facilities::required_string(args, "id");
    if (!id) return reply(id.error());
    // Unlike a listener, an unknown channel is reported as an error.
    if (channels_.erase(*id) == 0) return reply(Error{"no channel '" + *id + "'"});
    reply(Json(nullptr));
  }

  void list_channels(CommandContext&, const Json&, Reply& reply) {
    Json list = Json::array();
    for (const auto& [id, channel] : channels_) list.push_back(channel);
    reply(std::move(list));
  }

  // Searches the values, because active_ is keyed by the page's id while the service reports its
  // own. The id is written only on a match, and the returned pointer is valid until that entry is
  // erased.
  const Shown* find_by_server_id(std::uint32_t server_id, std::int64_t& id) const {
    for (const auto& [our_id, shown] : active_)
      if (shown.server_id == server_id) {
        id = our_id;
        return &shown;
      }
    return nullptr;
  }

  void broadcast(std::string_view event, const Json& payload) {
    // Still null until the first page has registered a listener.
    if (!page_events_) return;
    for (DocumentId listener : listeners_) page_events_->deliver(listener, event, payload);
  }

  // An action leaves the entry in active_; only a closing, a removal or a replacement takes it
  // out. Server ids not found there are ignored.
  void on_action(std::uint32_t server_id, std::string action) {
    std::int64_t id = 0;
    if (const Shown* shown = find_by_server_id(server_id, id))
      broadcast(kActionEvent,
                {{"id", id}, {"action", action}, {"notification", shown->description}});
  }

  void on_closed(std::uint32_t server_id) {
    std::int64_t id = 0;
    // Also covers a closing reported after remove_active has taken the entry out: no closed event
    // is sent for it then.
    if (!find_by_server_id(server_id, id)) return;
    // Erased before the event goes out, so a page that answers it with get_active no longer finds
    // the notification. The payload needs only the copied id.
    active_.erase(id);
    broadcast(kClosedEvent, {{"id", id}});
  }

  std::int64_t next_id_ = 1;
  std::map<std::int64_t, Shown> active_;
  // Type id to its actions, each an action id and a title.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> action_types_;
  std::map<std::string, Json> channels_;
  std::set<DocumentId> listeners_;
  PageEvents* page_events_ = nullptr;
};

}  // namespace

std::unique_ptr<Facility> notification_facility() {
  return std::make_unique<NotificationFacility>();
}

}  // namespace yf
