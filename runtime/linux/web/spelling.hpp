// Spell checking in the pages' text fields, in the languages of the user's locale.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace yf::linux_layer {

// The spelling languages of the locale names GLib derives from LANGUAGE, LC_ALL, LC_MESSAGES and
// LANG, most wanted first: "zh_CN.UTF-8" and "zh_CN@euro" give "zh_CN", the C and POSIX locales
// none, each language once.
std::vector<std::string> spelling_languages(const char* const* locale_names);

// Turns spell checking on for the context's pages with the user's languages; the engine uses those
// for which a dictionary is installed and skips the others.
void enable_spell_checking(WebKitWebContext* context);

}  // namespace yf::linux_layer
