/*
 * Tries the user's locale, then a fixed list of fallbacks, accepting one only if its codeset
 * really is UTF-8.
 */
#include "host/terminal/utf8_locale.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>
#include <initializer_list>

namespace korvex::host {

namespace {
bool codeset_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}
}  // namespace

bool use_utf8_locale() {
  if (std::setlocale(LC_CTYPE, "") != nullptr && codeset_is_utf8()) return true;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr && codeset_is_utf8()) return true;
  }
  // An earlier attempt may have set a locale that is not UTF-8, so this puts "C" back.
  std::setlocale(LC_CTYPE, "C");
  return false;
}

}  // namespace korvex::host
