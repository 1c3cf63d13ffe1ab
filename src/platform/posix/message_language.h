// The language of the plug-in's texts on POSIX systems, from the environment.
#pragma once

#include "platform/platform.h"

// English or German, chosen from LANGUAGE, LC_ALL, LC_MESSAGES and LANG as
// gettext chooses a program's language; looked up at each call.
namespace os {
StringLanguage messageLanguage();
}
