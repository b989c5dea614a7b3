// The page store that the build packs from the front-end folder (tools/pack_pages writes its
// definition into a generated source file).
#pragma once

#include <string_view>

#include <yf/page_store.hpp>

namespace yf::generated {

extern const PageStore kPageStore;
// The community site's origin that the landing page hands over to; empty when there is none.
extern const std::string_view kSiteOrigin;

}  // namespace yf::generated
