#include "platform/posix/message_language.h"

#include <stdlib.h>
#include <string.h>

namespace os {

namespace {

enum Match { NoMatch, MatchEnglish, MatchGerman };

// A locale name's language is what stands before "_", "." or "@":
// "de", "de_AT", "de.UTF-8" and "de_DE.UTF-8@euro" are German. "C" and
// "POSIX" are English.
Match languageOf(const char* name, size_t length) {
    size_t code = 0;
    while (code < length && name[code] != '_' && name[code] != '.' && name[code] != '@') ++code;
    auto is = [&](const char* word) { return code == strlen(word) && strncmp(name, word, code) == 0; };
    if (is("de")) return MatchGerman;
    if (is("en") || (code == length && (is("C") || is("POSIX")))) return MatchEnglish;
    return NoMatch;
}

}  // namespace

// As gettext does, checked with glibc 2.36 and a German message catalog:
// the locale of messages is the first of LC_ALL, LC_MESSAGES and LANG that
// is set and not empty, "C" when none is. Under "C" and "POSIX" the texts
// are English and LANGUAGE is ignored ("C.UTF-8" does not count as "C").
// Otherwise a non-empty LANGUAGE, a colon list, decides by its first element
// of a language we have; a "C" element ends the search in English, and a
// list without one of ours gives English, the original texts, not the
// locale's language. Without LANGUAGE the locale decides.
StringLanguage messageLanguage() {
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    const char* locale = nullptr;
    for (const char* name : names) {
        locale = getenv(name);
        if (locale && locale[0]) break;
        locale = nullptr;
    }
    if (!locale || strcmp(locale, "C") == 0 || strcmp(locale, "POSIX") == 0) return LanguageEnglish;
    const char* list = getenv("LANGUAGE");
    if (list && list[0]) {
        for (const char* element = list; *element;) {
            size_t length = strcspn(element, ":");
            Match match = length ? languageOf(element, length) : NoMatch;
            if (match != NoMatch) return match == MatchGerman ? LanguageGerman : LanguageEnglish;
            element += length + (element[length] ? 1 : 0);
        }
        return LanguageEnglish;
    }
    return languageOf(locale, strlen(locale)) == MatchGerman ? LanguageGerman : LanguageEnglish;
}

}  // namespace os
