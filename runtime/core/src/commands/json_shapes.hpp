// How geometry travels to pages.
#pragma once

#include <optional>

#include <yf/command.hpp>
#include <yf/geometry.hpp>

namespace yf::commands {

inline Json to_json(PhysicalPosition position) {
  return {{"x", position.x}, {"y", position.y}};
}

inline Json to_json(PhysicalSize size) {
  return {{"width", size.width}, {"height", size.height}};
}

// An unnamed monitor travels with a null name, not an empty string. The work area nests the same
// position and size shapes as the monitor itself.
inline Json to_json(const Monitor& monitor) {
  return {{"name", monitor.name.empty() ? Json() : Json(monitor.name)},
          {"position", to_json(monitor.position)},
          {"size", to_json(monitor.size)},
          {"work_area",
           {{"position", to_json(monitor.work_area_position)},
            {"size", to_json(monitor.work_area_size)}}},
          {"scale_factor", monitor.scale_factor}};
}

// No monitor becomes null, so a page can tell it from a real one.
inline Json to_json(const std::optional<Monitor>& monitor) {
  return monitor ? to_json(*monitor) : Json();
}

}  // namespace yf::commands
