// The one place the system takes the platform's declarations from, and its wide-text alias:
// text of WCHAR units (UTF-16 on both platforms), written WT("...") and WT('x').
#pragma once

#include <windows.h>
#ifdef _WIN32
#include <aclapi.h>
#endif

#ifdef _WIN32
#include <lmcons.h>
#include <propsys.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <winspool.h>

#include "core/function_discovery.h"

// The system calls the wide functions by their W names; these A/W macros would rename member
// functions of the same names.
#undef AddPrinter
#undef GetPrinter
#undef GetPrinterData
#undef GetPrinterDataEx
#undef GetPrinterDriver
#undef GetUserName
#undef OpenPrinter
#undef SetPrinterData
#undef SetPrinterDataEx
#endif

#include <string>
#include <string_view>

#ifdef _WIN32
#define WT(text) L##text
#else
#define WT(text) u##text
#endif

namespace faxapi {

using WString = std::basic_string<WCHAR>;
using WStringView = std::basic_string_view<WCHAR>;

}  // namespace faxapi
