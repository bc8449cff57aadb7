// The one place the system takes the platform's declarations from, and its wide-text alias:
// text of WCHAR units (UTF-16 on both platforms), written WT("...") and WT('x').
#pragma once

#include <windows.h>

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
