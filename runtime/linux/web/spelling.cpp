/*
 * Turns GLib's ordered locale names into a list of distinct spelling languages and hands it to the
 * WebKit context.
 */
#include "web/spelling.hpp"

#include <algorithm>
#include <string_view>

namespace yf::linux_layer {

std::vector<std::string> spelling_languages(const char* const* locale_names) {
  std::vector<std::string> languages;
  for (const char* const* name = locale_names; name && *name; ++name) {
    std::string_view locale = *name;
    // Cuts at the first dot or at sign, so "C.UTF-8" becomes "C" and is skipped below; without
    // either, the whole name stays.
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") continue;
    if (std::find(languages.begin(), languages.end(), locale) == languages.end())
      languages.emplace_back(locale);
  }
  return languages;
}

void enable_spell_checking(WebKitWebContext* context) {
  const std::vector<std::string> languages = spelling_languages(g_get_language_names());
  std::vector<const char*> list;
  for (const auto& language : languages) list.push_back(language.c_str());
  // WebKit expects a null-terminated array. Its pointers borrow from `languages`, which must stay
  // unchanged until the call below.
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  webkit_web_context_set_spell_checking_languages(context, list.data());
}

}  // namespace yf::linux_layer
