/* The filters' types on POSIX systems; a HANDLE is a file descriptor. */
#pragma once

#include <stdint.h>

typedef int BOOL;
typedef uint32_t DWORD;
typedef int HANDLE;

#define TRUE 1
#define FALSE 0
