/* The filters' types on Windows: the platform's own. */
#pragma once

#include <windows.h>
