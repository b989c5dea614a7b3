// The opener facility's service: URLs go to the system's default handler for their scheme (with
// startup notification); files are shown through the file manager's FileManager1 interface, or
// their folder is opened where no file manager offers it.
#pragma once

#include <yf/facility_services.hpp>

namespace yf::linux_layer {

class SystemOpener final : public OpenerService {
 public:
  Result<void> open_url(const std::string& url) override;
  Result<void> reveal(const std::string& path) override;
};

}  // namespace yf::linux_layer
