// Monitors and the pointer through GDK, in physical pixels (GDK reports logical ones).
#pragma once

#include <gdk/gdk.h>

#include <yf/desktop.hpp>

namespace yf::linux_layer {

Monitor describe_monitor(GdkMonitor* monitor);

class GtkDisplays final : public Displays {
 public:
  Result<std::vector<Monitor>> monitors() const override;
  Result<std::optional<Monitor>> primary_monitor() const override;
  Result<PhysicalPosition> cursor_position() const override;
};

}  // namespace yf::linux_layer
