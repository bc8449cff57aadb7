#pragma once

#include "winapi/windef.h"

#define MB_OK 0x00000000u
#define MB_ICONWARNING 0x00000030u
#define MB_TOPMOST 0x00040000u

#define IDOK 1

// Never shows anything or waits: each call appends one JSON line {"owner", "text", "caption",
// "type"} to message_boxes.log in the machine folder, and answers IDOK.
WINAPI_EXPORT int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
