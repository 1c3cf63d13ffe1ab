// The host interface's records and codes on Windows: the system's own
// (WIN32_FIND_DATAW and WIN32_FIND_DATAA, FILE_ATTRIBUTE_*, ERROR_*).
#pragma once

#include "platform/platform.h"
