// The landing page's record of when the client last got through to the site, kept in the page's
// own storage under its key (ui/index.html): what the window writes there for a success that no
// landing page saw (the site showed first, or with no landing page at all), and the file in which
// the window keeps such a success from one launch to the next.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace yf {

// Run in a landing page that goes on unseen beneath the site: the success is recorded now, since
// the user may close the window before the page's own check would have recorded it.
inline constexpr std::string_view kRecordSuccessScript =
    "try { localStorage.setItem(\"yfbbs.offline.lastOk\", String(Date.now())); } catch (e) {}";
// Run in the landing page shown when the network comes back: it checks at once.
inline constexpr std::string_view kOnlineCheckScript = "dispatchEvent(new Event(\"online\"))";
// The file beside the engine's data of the profile.
inline constexpr std::string_view kSuccessRecordFile = "site-last-reached";

// Run before the landing page's own script: the success at `when_ms` (milliseconds since the
// epoch), written only when it is newer than what the page has.
std::string success_record_script(std::int64_t when_ms);

// The time kept in the file's `text`; nothing unless it is a plain positive number of at most 20
// characters.
std::optional<std::int64_t> read_success_record(std::string_view text);

}  // namespace yf
