// The calls and parameter records of the driver's job-code module, shared by the host and the
// sample module. Every entry point answers 0 for success; every layout is 64-bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/platform.h"

namespace faxapi {

// The module's translation handle.
using JCHandle = void*;

// create translator: kind, handle out.
using JCCreateTranslator_F = INT (*)(INT kind, JCHandle* handle);
// dispose translator; its answer is ignored.
using JCDisposeTranslator_F = INT (*)(JCHandle handle);
// set translation info: information identifier, parameter block and its length in bytes.
using JCSetTranslationInfo_F = INT (*)(JCHandle handle, INT information, const void* block,
                                       DWORD length);
// translate data: with a null output and capacity 0 the count is the size needed, otherwise the
// size written.
using JCTranslateData_F = INT (*)(JCHandle handle, const void* input, DWORD input_length,
                                  void* output, DWORD capacity, DWORD* count);

// The record JCGetInterface hands out; released with JCDisposeInterface.
struct JCInterface {
  JCCreateTranslator_F JCCreateTranslator;
  JCDisposeTranslator_F JCDisposeTranslator;
  JCSetTranslationInfo_F JCSetTranslationInfo;
  JCTranslateData_F JCTranslateData;
};
static_assert(offsetof(JCInterface, JCCreateTranslator) == 0);
static_assert(offsetof(JCInterface, JCDisposeTranslator) == 8);
static_assert(offsetof(JCInterface, JCSetTranslationInfo) == 16);
static_assert(offsetof(JCInterface, JCTranslateData) == 24);

using JCGetInterface_F = INT (*)(DWORD version, JCInterface** record);
using JCDisposeInterface_F = void (*)(JCInterface* record);

// The interface versions the host asks for, in order.
inline constexpr DWORD kJCInterfaceVersions[] = {644, 643, 642};

// The export mode's entry points have the same signatures.
using DDT_CreateTranslator_F = JCCreateTranslator_F;
using DDT_DisposeTranslator_F = JCDisposeTranslator_F;
using DDT_SetTranslationInfo_F = JCSetTranslationInfo_F;
using DDT_TranslateData_F = JCTranslateData_F;

// Translation kinds. Decoding is the encoding kind with 0x100 set.
namespace jc_kind {
inline constexpr INT kDecodeFlag = 0x100;
// Through the interface record.
inline constexpr INT kBytes = 1;
inline constexpr INT kDes04a = 2;
inline constexpr INT kEncode = 3;
inline constexpr INT kText = 4;
inline constexpr INT kKind7 = 7;
inline constexpr INT kAes11a = 8;
inline constexpr INT kDecode = kEncode | kDecodeFlag;
// Through the DDT_* exports.
inline constexpr INT kDdtDes04a = 1;
inline constexpr INT kDdtText = 2;
inline constexpr INT kDdtBytes = 4;
}  // namespace jc_kind

// Information identifiers and the blocks they name.
namespace jc_info {
inline constexpr INT kDdtDes04a = 2;         // DDT_DES04A_PARAMW
inline constexpr INT kDdtPair = 3;           // pair block
inline constexpr INT kDes04a = 256;          // JC_DES04A_PARAMW
inline constexpr INT kPair = 257;            // pair block
inline constexpr INT kWidePair = 258;        // wide pair block
inline constexpr INT kAes11a = 259;          // JC_AES11A_PARAMW
inline constexpr INT kRawCredentials = 260;  // JC_RAW_CREDENTIALS
}  // namespace jc_info

// The pair block: up to 8 bytes of the first parameter string at 0, up to 7 of the second at 8.
inline constexpr DWORD kPairBlockLength = 15;
inline constexpr DWORD kPairFirstOffset = 0, kPairFirstMax = 8;
inline constexpr DWORD kPairSecondOffset = 8, kPairSecondMax = 7;
// The wide pair block: up to 16 bytes of the first string at 0, up to 32 of the second at 16.
inline constexpr DWORD kWidePairBlockLength = 48;
inline constexpr DWORD kWidePairFirstOffset = 0, kWidePairFirstMax = 16;
inline constexpr DWORD kWidePairSecondOffset = 16, kWidePairSecondMax = 32;

// User name and key, NUL-terminated UTF-16.
struct JC_DES04A_PARAMW {
  const WCHAR* lpszUserName;
  const WCHAR* lpszNetworkKey;
};
static_assert(offsetof(JC_DES04A_PARAMW, lpszUserName) == 0);
static_assert(offsetof(JC_DES04A_PARAMW, lpszNetworkKey) == 8);
static_assert(sizeof(JC_DES04A_PARAMW) == 16);

struct DDT_DES04A_PARAMW {
  const WCHAR* p_user_name;
  const WCHAR* p_driver_encryption_key;
};
static_assert(offsetof(DDT_DES04A_PARAMW, p_user_name) == 0);
static_assert(offsetof(DDT_DES04A_PARAMW, p_driver_encryption_key) == 8);
static_assert(sizeof(DDT_DES04A_PARAMW) == 16);

struct JC_AES11A_PARAMW {
  const WCHAR* lpszUserName;
  const WCHAR* lpszNetworkKey;
};
static_assert(offsetof(JC_AES11A_PARAMW, lpszUserName) == 0);
static_assert(offsetof(JC_AES11A_PARAMW, lpszNetworkKey) == 8);
static_assert(sizeof(JC_AES11A_PARAMW) == 16);

// User-name and key bytes with their counts; the padding stays 0.
struct JC_RAW_CREDENTIALS {
  const BYTE* user_name;
  DWORD user_name_count;
  DWORD reserved1;
  const BYTE* key;
  DWORD key_count;
  DWORD reserved2;
};
static_assert(offsetof(JC_RAW_CREDENTIALS, user_name) == 0);
static_assert(offsetof(JC_RAW_CREDENTIALS, user_name_count) == 8);
static_assert(offsetof(JC_RAW_CREDENTIALS, reserved1) == 12);
static_assert(offsetof(JC_RAW_CREDENTIALS, key) == 16);
static_assert(offsetof(JC_RAW_CREDENTIALS, key_count) == 24);
static_assert(offsetof(JC_RAW_CREDENTIALS, reserved2) == 28);
static_assert(sizeof(JC_RAW_CREDENTIALS) == 32);

// Limits checked before the module is called.
inline constexpr std::size_t kMaxUserNameUnits = 128;  // also bytes of a raw user name
inline constexpr std::size_t kMaxKeyUnits = 32;        // also bytes of a raw key

}  // namespace faxapi
