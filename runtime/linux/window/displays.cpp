/*
 * Answers questions about monitors and the pointer from GDK's default display, turning GDK's
 * logical coordinates into physical pixels. Each query first asks default_display() and passes its
 * error on when no display is open, so the GDK calls after it have a real display. Both monitor
 * queries build their results through describe_monitor(). Nothing is cached, so each call asks GDK
 * again.
 */
#include "window/displays.hpp"

#include <string>

namespace yf::linux_layer {
namespace {

Result<GdkDisplay*> default_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return Error{"no display is open"};
  return display;
}

// Multiplies by the whole-number scale: the logical point (100, 50) at scale 2 becomes (200, 100).
PhysicalPosition physical(int x, int y, int scale) {
  return {x * scale, y * scale};
}

PhysicalSize physical_size(int width, int height, int scale) {
  return {static_cast<std::uint32_t>(width * scale), static_cast<std::uint32_t>(height * scale)};
}

}  // namespace

Monitor describe_monitor(GdkMonitor* monitor) {
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry{}, work_area{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work_area);
  // Either part may be null. The space goes in only between two parts, and with neither the name
  // stays empty.
  std::string name;
  if (const char* manufacturer = gdk_monitor_get_manufacturer(monitor)) name = manufacturer;
  if (const char* model = gdk_monitor_get_model(monitor)) {
    if (!name.empty()) name += ' ';
    name += model;
  }
  return Monitor{
      .name = name,
      .position = physical(geometry.x, geometry.y, scale),
      .size = physical_size(geometry.width, geometry.height, scale),
      .work_area_position = physical(work_area.x, work_area.y, scale),
      .work_area_size = physical_size(work_area.width, work_area.height, scale),
      .scale_factor = static_cast<double>(scale),
  };
}

Result<std::vector<Monitor>> GtkDisplays::monitors() const {
  auto display = default_display();
  if (!display) return display.error();
  std::vector<Monitor> monitors;
  const int count = gdk_display_get_n_monitors(*display);
  for (int i = 0; i < count; ++i)
    if (GdkMonitor* monitor = gdk_display_get_monitor(*display, i))
      monitors.push_back(describe_monitor(monitor));
  return monitors;
}

Result<std::optional<Monitor>> GtkDisplays::primary_monitor() const {
  auto display = default_display();
  if (!display) return display.error();
  GdkMonitor* primary = gdk_display_get_primary_monitor(*display);
  // Having no primary monitor is a valid answer, not an error: the result succeeds with an empty
  // optional.
  if (!primary) return std::optional<Monitor>();
  return std::optional<Monitor>(describe_monitor(primary));
}

Result<PhysicalPosition> GtkDisplays::cursor_position() const {
  auto display = default_display();
  if (!display) return display.error();
  GdkSeat* seat = gdk_display_get_default_seat(*display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return Error{"the display has no pointer"};
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The scale comes from the monitor under the pointer, since monitors can differ. Where no
  // monitor is found, 1 leaves the coordinates unchanged.
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(*display, x, y);
  return physical(x, y, monitor ? gdk_monitor_get_scale_factor(monitor) : 1);
}

}  // namespace yf::linux_layer
