// Screen geometry as the platform reports it: positions and sizes in physical pixels.
#pragma once

#include <cstdint>
#include <string>

namespace yf {

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct Monitor {
  std::string name;  // empty when the system gives none
  PhysicalPosition position;
  PhysicalSize size;
  PhysicalPosition work_area_position;  // the area not taken by panels and docks
  PhysicalSize work_area_size;
  double scale_factor = 1.0;

  bool contains(PhysicalPosition point) const {
    return point.x >= position.x && point.y >= position.y &&
           point.x - position.x < static_cast<std::int64_t>(size.width) &&
           point.y - position.y < static_cast<std::int64_t>(size.height);
  }
};

}  // namespace yf
