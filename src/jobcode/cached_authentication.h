// The login credentials that the driver's other components cached for the current user.
#pragma once

#include <string>

#include "core/platform.h"

namespace faxapi {

inline constexpr WCHAR kAuthenticationCacheKey[] = WT("SOFTWARE\\TOLVA\\JOBCODE\\VOLATILE");
inline constexpr WCHAR kAuthUserNameCacheValue[] = WT("AuthUserNameCache");
inline constexpr WCHAR kAuthPasswordCacheValue[] = WT("AuthPasswordCache");
// The ini keys (in "common_scope" of the configuration module's ini file) of the pair that
// decodes the cached password: ASCII texts of 1 to 8 and 1 to 7 bytes, the same as the writer of
// the cache used.
inline constexpr WCHAR kAuthPasswordFirstKey[] = WT("JobCode_AuthCacheParam1");
inline constexpr WCHAR kAuthPasswordSecondKey[] = WT("JobCode_AuthCacheParam2");

// 0 when both the cached user name and password were found, 2 otherwise (with both outputs
// emptied, except for a null module handle, which leaves them alone). A password that cannot be
// decoded, also for want of the job-code module or the pair, answers 0 with an empty password.
// Never throws.
int GetCachedAuthentication(HMODULE configuration_module, WString& user_name, WString& password);

}  // namespace faxapi
