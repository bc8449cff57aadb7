// The login credentials that the driver's other components cached for the current user.
#pragma once

#include <string>

#include "core/platform.h"

namespace faxapi {

inline constexpr WCHAR kAuthenticationCacheKey[] = WT("SOFTWARE\\TOLVA\\JOBCODE\\VOLATILE");
inline constexpr WCHAR kAuthUserNameCacheValue[] = WT("AuthUserNameCache");
inline constexpr WCHAR kAuthPasswordCacheValue[] = WT("AuthPasswordCache");

// 0 when both the cached user name and password were found, 2 otherwise (with both outputs
// emptied, except for a null module handle, which leaves them alone). A password that cannot be
// decoded, also for want of the job-code module, answers 0 with an empty password. The password
// is decoded with the cached-password pair of the build.
// Never throws.
int GetCachedAuthentication(HMODULE configuration_module, WString& user_name, WString& password);

}  // namespace faxapi
