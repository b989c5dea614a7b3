// The dialog facility's service: GTK message boxes and the native file pickers
// (GtkFileChooserNative, which goes through the desktop portal where one runs).
#pragma once

#include <yf/facility_services.hpp>

namespace yf::linux_layer {

class GtkDialogs final : public DialogService {
 public:
  void show_message(const MessageBox& box, std::function<void(bool ok)> done) override;
  void pick_files(
      const FilePicker& picker,
      std::function<void(Result<std::optional<std::vector<std::string>>>)> done) override;
};

}  // namespace yf::linux_layer
