// The sample job-code module: a reversible encoding that is plainly not encryption. A translation
// of kind K writes the tag "TOLVA-JC1:", K in decimal, ":", eight hexadecimal digits that check
// the translation info (FNV-1a over the parameters, 00000000 without any), ":" and then every
// input byte XOR 0x5A. Decoding (kind K | 0x100) takes only that tag with the same K and check,
// so a value that was never encoded, or was encoded with other parameters, does not decode.
//
// The interface record comes from JCGetInterface (versions 642 to 644); the build with
// SAMPLE_JC_DDT_EXPORTS offers the DDT_* exports instead.
#include <cstring>
#include <new>
#include <string>

#include "core/platform.h"
#include "jobcode/jobcode_module.h"
#include "module_export.h"

#define SAMPLE_JC_EXPORT SAMPLE_EXPORT

namespace sample_jobcode {
namespace {

using faxapi::JCHandle;
using faxapi::JCInterface;

constexpr char kTag[] = "TOLVA-JC1:";
constexpr unsigned char kMask = 0x5A;
constexpr INT kRefused = 1;
constexpr INT kBadParameter = 87;
constexpr INT kTooSmall = 122;

struct Translator {
  INT kind;
  std::uint32_t check = 0;
};

class Check {
 public:
  void Add(const void* data, std::size_t length) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < length; ++i) hash_ = (hash_ ^ bytes[i]) * 16777619u;
  }
  void AddText(const WCHAR* text) {
    Add(text, (std::char_traits<WCHAR>::length(text) + 1) * sizeof(WCHAR));
  }
  std::uint32_t value() const { return hash_; }

 private:
  std::uint32_t hash_ = 2166136261u;
};

bool KnownKind(INT kind) {
  switch (kind & ~faxapi::jc_kind::kDecodeFlag) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 7:
    case 8:
      return true;
    default:
      return false;
  }
}

// The tag of the translator's kind (without the decode flag) and check.
std::string Header(const Translator& translator) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string header = kTag;
  header += std::to_string(translator.kind & ~faxapi::jc_kind::kDecodeFlag);
  header += ':';
  for (int shift = 28; shift >= 0; shift -= 4) header += kHex[(translator.check >> shift) & 0xF];
  header += ':';
  return header;
}

INT Create(INT kind, JCHandle* handle) {
  if (!handle) return kBadParameter;
  *handle = nullptr;
  if (!KnownKind(kind)) return kRefused;
  auto* translator = new (std::nothrow) Translator{kind};
  if (!translator) return kRefused;
  *handle = translator;
  return 0;
}

INT Dispose(JCHandle handle) {
  delete static_cast<Translator*>(handle);
  return 0;
}

template <typename Record>
bool CheckNames(const void* block, DWORD length, Check& check) {
  if (length != sizeof(Record)) return false;
  Record record;
  std::memcpy(&record, block, sizeof record);
  const WCHAR* texts[2];
  std::memcpy(texts, &record, sizeof texts);
  if (!texts[0] || !texts[1]) return false;
  check.AddText(texts[0]);
  check.AddText(texts[1]);
  return true;
}

INT SetInfo(JCHandle handle, INT information, const void* block, DWORD length) {
  if (!handle || !block) return kBadParameter;
  namespace info = faxapi::jc_info;
  Check check;
  bool ok = false;
  switch (information) {
    case info::kPair:
    case info::kDdtPair:
      ok = length == faxapi::kPairBlockLength;
      check.Add(block, length);
      break;
    case info::kWidePair:
      ok = length == faxapi::kWidePairBlockLength;
      check.Add(block, length);
      break;
    case info::kDes04a:
      ok = CheckNames<faxapi::JC_DES04A_PARAMW>(block, length, check);
      break;
    case info::kDdtDes04a:
      ok = CheckNames<faxapi::DDT_DES04A_PARAMW>(block, length, check);
      break;
    case info::kAes11a:
      ok = CheckNames<faxapi::JC_AES11A_PARAMW>(block, length, check);
      break;
    case info::kRawCredentials: {
      faxapi::JC_RAW_CREDENTIALS raw;
      if (length != sizeof raw) break;
      std::memcpy(&raw, block, sizeof raw);
      ok = raw.user_name && raw.key && raw.user_name_count <= faxapi::kMaxUserNameUnits &&
           raw.key_count <= faxapi::kMaxKeyUnits;
      if (ok) {
        check.Add(raw.user_name, raw.user_name_count);
        check.Add(raw.key, raw.key_count);
      }
      break;
    }
    default:
      break;
  }
  if (!ok) return kBadParameter;
  static_cast<Translator*>(handle)->check = check.value();
  return 0;
}

INT TranslateData(JCHandle handle, const void* input, DWORD input_length, void* output,
                  DWORD capacity, DWORD* count) {
  if (!handle || !count || (!input && input_length != 0)) return kBadParameter;
  const auto& translator = *static_cast<const Translator*>(handle);
  const auto* in = static_cast<const unsigned char*>(input);
  const std::string header = Header(translator);
  const bool decode = (translator.kind & faxapi::jc_kind::kDecodeFlag) != 0;
  std::size_t skip = 0;
  std::size_t needed = 0;
  if (decode) {
    if (input_length < header.size() || std::memcmp(in, header.data(), header.size()) != 0) {
      return kRefused;
    }
    skip = header.size();
    needed = input_length - skip;
  } else {
    needed = header.size() + input_length;
    if (needed > 0xFFFFFFFFu) return kRefused;
  }
  *count = static_cast<DWORD>(needed);
  if (!output) return 0;
  if (capacity < needed) return kTooSmall;
  auto* out = static_cast<unsigned char*>(output);
  if (!decode) {
    std::memcpy(out, header.data(), header.size());
    out += header.size();
  }
  for (std::size_t i = skip; i < input_length; ++i) *out++ = in[i] ^ kMask;
  return 0;
}

}  // namespace
}  // namespace sample_jobcode

#ifdef SAMPLE_JC_DDT_EXPORTS

SAMPLE_JC_EXPORT INT DDT_CreateTranslator(INT kind, faxapi::JCHandle* handle) {
  return sample_jobcode::Create(kind, handle);
}
SAMPLE_JC_EXPORT INT DDT_DisposeTranslator(faxapi::JCHandle handle) {
  return sample_jobcode::Dispose(handle);
}
SAMPLE_JC_EXPORT INT DDT_SetTranslationInfo(faxapi::JCHandle handle, INT information,
                                            const void* block, DWORD length) {
  return sample_jobcode::SetInfo(handle, information, block, length);
}
SAMPLE_JC_EXPORT INT DDT_TranslateData(faxapi::JCHandle handle, const void* input,
                                       DWORD input_length, void* output, DWORD capacity,
                                       DWORD* count) {
  return sample_jobcode::TranslateData(handle, input, input_length, output, capacity, count);
}

#else

SAMPLE_JC_EXPORT INT JCGetInterface(DWORD version, faxapi::JCInterface** record) {
  if (!record) return sample_jobcode::kBadParameter;
  *record = nullptr;
  if (version < 642 || version > 644) return sample_jobcode::kRefused;
  *record = new (std::nothrow)
      faxapi::JCInterface{&sample_jobcode::Create, &sample_jobcode::Dispose,
                          &sample_jobcode::SetInfo, &sample_jobcode::TranslateData};
  return *record ? 0 : sample_jobcode::kRefused;
}

SAMPLE_JC_EXPORT void JCDisposeInterface(faxapi::JCInterface* record) { delete record; }

#endif
