// The page store that the build packs from the front-end folder (tools/pack_pages writes its
// definition into a generated source file).
#pragma once

#include <yf/page_store.hpp>

namespace yf::generated {

extern const PageStore kPageStore;

}  // namespace yf::generated
