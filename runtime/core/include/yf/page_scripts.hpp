// The facilities' page scripts, packed from runtime/core/scripts/*.js at build time.
#pragma once

#include <string_view>

namespace yf::scripts {

extern const std::string_view kDialog;        // dialog.js
extern const std::string_view kNotification;  // notification.js
extern const std::string_view kOpener;        // opener.js

}  // namespace yf::scripts
