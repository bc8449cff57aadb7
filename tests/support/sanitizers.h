// Whether the tests run under AddressSanitizer, which reports faults itself: g++ names it by a
// macro, clang by a feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define FAXAPI_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FAXAPI_ADDRESS_SANITIZER 1
#endif
#endif
