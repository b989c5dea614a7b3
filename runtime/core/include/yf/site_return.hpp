// Where the window goes when the community site is lost: back to the landing page, which carries
// the address the user was trying to reach and how many loads of the site failed in a row.
#pragma once

#include <string>
#include <string_view>

namespace yf {

// Whether `address` lies on `origin` ("scheme://host[:port]"): the origin followed by nothing,
// a path, a query or a fragment. Exact text comparison, as the engine reports addresses in
// canonical form.
bool is_on_origin(std::string_view address, std::string_view origin);

// `start_page` with the query "return=<address>&failed=<failures>", the address percent-encoded
// so that it survives as one query value. The landing page decides whether to trust it.
std::string landing_address_for_lost_site(std::string_view start_page, std::string_view address,
                                          unsigned failures);

}  // namespace yf
