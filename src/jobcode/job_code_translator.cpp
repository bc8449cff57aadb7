#include "jobcode/job_code_translator.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "core/module_ini.h"
#include "core/secret_memory.h"
#include "jobcode/translator_pairs.h"

namespace faxapi {
namespace {

constexpr WCHAR kModuleKey[] = WT("JobCode_DllName");
constexpr WCHAR kSection[] = WT("common_scope");

// A failed step of a load or a translation; caught by the operation.
class TranslatorError : public std::exception {
 public:
  explicit TranslatorError(const char* text) noexcept : text_(text) {}
  const char* what() const noexcept override { return text_; }

 private:
  const char* text_;
};

[[noreturn]] void Fail(const char* text) { throw TranslatorError(text); }

// Empties a buffer and clears what the module may have written into it.
void Empty(CallbackBuffer& buffer) {
  if (buffer.data) WipeSecret(buffer.data, buffer.capacity);
  buffer.size = 0;
}

template <typename F>
F Export(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// A copy of a credential for one call, cleared when it goes.
template <typename Unit>
class SecretCopy {
 public:
  SecretCopy(const Unit* source, std::size_t count, bool terminate) : count_(count + terminate) {
    data_.reset(new (std::nothrow) Unit[count_ == 0 ? 1 : count_]());
    if (!data_) throw std::bad_alloc();
    std::copy_n(source, count, data_.get());
  }
  ~SecretCopy() { WipeSecret(data_.get(), count_ * sizeof(Unit)); }
  SecretCopy(const SecretCopy&) = delete;
  SecretCopy& operator=(const SecretCopy&) = delete;

  const Unit* get() const { return data_.get(); }

 private:
  std::size_t count_;
  std::unique_ptr<Unit[]> data_;
};

// The length of a NUL-terminated text, or limit + 1 when it is longer than limit.
template <typename Unit>
std::size_t BoundedLength(const Unit* text, std::size_t limit) {
  std::size_t length = 0;
  while (length <= limit && text[length] != 0) ++length;
  return length;
}

// A fixed-size parameter block, cleared when it goes.
template <std::size_t Length>
struct Block {
  unsigned char bytes[Length] = {};
  ~Block() { WipeSecret(bytes, Length); }
  // Copies up to max bytes of the text (null reads as empty) to offset.
  void Put(std::size_t offset, const char* text, std::size_t max) {
    if (text) std::memcpy(bytes + offset, text, std::min(BoundedLength(text, max), max));
  }
};

using PairBlock = Block<kPairBlockLength>;
using WidePairBlock = Block<kWidePairBlockLength>;

bool IsEmpty(const char* text) { return !text || *text == 0; }

}  // namespace

// What one translation passes to the module.
struct JobCodeTranslator::Translation {
  INT kind;
  INT information = 0;
  const void* block = nullptr;  // none: no translation info is set
  DWORD block_length = 0;
  const void* input;
  DWORD input_length;
};

JobCodeTranslator* JobCodeTranslator::Create(HMODULE configuration_module) {
  try {
    return new (std::nothrow) JobCodeTranslator(configuration_module);
  } catch (...) {
    return nullptr;
  }
}

JobCodeTranslator::JobCodeTranslator(HMODULE configuration_module)
    : configuration_module_(configuration_module) {}

JobCodeTranslator::~JobCodeTranslator() {
  Unload();
  module_.reset();
}

bool JobCodeTranslator::Load() {
  try {
    LoadOrThrow();
    return true;
  } catch (...) {
    return false;
  }
}

void JobCodeTranslator::LoadOrThrow() {
  if (loaded_) return;
  const WString path = ResolveIniPath(configuration_module_, kModuleKey, kSection);
  if (path.empty()) Fail("Can't get JobCodeDLL file name.");
  std::shared_ptr<DllFile> file(DllFile::Create(path.c_str()));
  if (!file) Fail("Can't load JobCodeDLL.");
  module_ = std::move(file);
  module_->Load();

  const HMODULE module = module_->module();
  if (auto get_interface = module ? Export<JCGetInterface_F>(module, "JCGetInterface") : nullptr) {
    JCInterface* record = nullptr;
    bool got = false;
    for (const DWORD version : kJCInterfaceVersions) {
      record = nullptr;
      if (get_interface(version, &record) == 0) {
        got = true;
        break;
      }
    }
    // A record that is not there counts as a refusal.
    if (!got || !record) Fail("JCGetInterface() failed.");
    record_ = record;
    create_ = record->JCCreateTranslator;
    dispose_ = record->JCDisposeTranslator;
    set_info_ = record->JCSetTranslationInfo;
    translate_ = record->JCTranslateData;
    mode_ = 1;
  } else {
    if (!module_->Load()) Fail("Can't get FunctionAddress.");
    const HMODULE loaded = module_->module();
    auto create = Export<DDT_CreateTranslator_F>(loaded, "DDT_CreateTranslator");
    auto dispose = Export<DDT_DisposeTranslator_F>(loaded, "DDT_DisposeTranslator");
    auto set_info = Export<DDT_SetTranslationInfo_F>(loaded, "DDT_SetTranslationInfo");
    auto translate = Export<DDT_TranslateData_F>(loaded, "DDT_TranslateData");
    if (!create || !dispose || !set_info || !translate) Fail("Can't get FunctionAddress.");
    create_ = create;
    dispose_ = dispose;
    set_info_ = set_info;
    translate_ = translate;
    mode_ = 0;
  }
  loaded_ = true;
}

void JobCodeTranslator::Unload() {
  if (record_ && module_ && module_->module()) {
    if (auto dispose = Export<JCDisposeInterface_F>(module_->module(), "JCDisposeInterface")) {
      dispose(record_);
    }
  }
  record_ = nullptr;
  create_ = nullptr;
  dispose_ = nullptr;
  set_info_ = nullptr;
  translate_ = nullptr;
  loaded_ = false;
}

bool JobCodeTranslator::Translate(const Translation& translation, CallbackBuffer& output) noexcept {
  const bool jc = mode_ == 1;
  if (!create_ || !dispose_ || !translate_ || (translation.block && !set_info_)) return false;
  JCHandle handle = nullptr;
  bool created = false;
  bool result = false;
  try {
    if (create_(translation.kind, &handle) != 0) {
      Fail(jc ? "JCCreateTranslator() failed." : "DDT_CreateTranslator() failed.");
    }
    created = true;
    if (translation.block && set_info_(handle, translation.information, translation.block,
                                       translation.block_length) != 0) {
      Fail(jc ? "JCSetTranslationInfo() failed." : "DDT_SetTranslationInfo() failed.");
    }
    DWORD needed = 0;
    if (translate_(handle, translation.input, translation.input_length, nullptr, 0, &needed) != 0) {
      Fail(jc ? "JCTranslateData() failed(1st)." : "DDT_TranslateData() failed(1st).");
    }
    if (needed != 0) {
      output.size = 0;
      output.Reserve(needed);
      DWORD written = 0;
      // The module may write needed bytes; a count beyond them is not believed.
      if (translate_(handle, translation.input, translation.input_length, output.data, needed,
                     &written) != 0 ||
          written > needed) {
        Empty(output);
        Fail(jc ? "JCTranslateData() failed(2nd)." : "DDT_TranslateData() failed(2nd).");
      }
      output.size = written;
      result = true;
    }
  } catch (...) {
    Empty(output);
    result = false;
  }
  if (created) dispose_(handle);
  return result;
}

bool JobCodeTranslator::TranslateBytes(const CallbackBuffer& input, CallbackBuffer& output) {
  if (input.size == 0) return true;
  if (!Load()) return false;
  return mode_ == 1 ? TranslateBytesJC(input, output) : TranslateBytesDDT(input, output);
}

bool JobCodeTranslator::TranslateText(const char* text, CallbackBuffer& output) {
  if (!text || !Load()) return false;
  return mode_ == 1 ? TranslateTextJC(text, output) : TranslateTextDDT(text, output);
}

bool JobCodeTranslator::EncryptDes04a(const WCHAR* user_name, const char* text, const WCHAR* key,
                                      CallbackBuffer& output) {
  if (!user_name || !text || !key) return false;
  if (BoundedLength(user_name, kMaxUserNameUnits) > kMaxUserNameUnits ||
      BoundedLength(key, kMaxKeyUnits) > kMaxKeyUnits || !Load()) {
    return false;
  }
  return mode_ == 1 ? EncryptDes04aJC(user_name, text, key, output)
                    : EncryptDes04aDDT(user_name, text, key, output);
}

bool JobCodeTranslator::EncryptAes11aRaw(const BYTE* user_name, DWORD user_name_count,
                                         const char* text, const BYTE* key, DWORD key_count,
                                         CallbackBuffer& output) {
  if (!user_name || user_name_count == 0 || !text || !key) return false;
  if (user_name_count > kMaxUserNameUnits || key_count > kMaxKeyUnits || !Load()) return false;
  return mode_ == 1 && EncryptAes11aRawJC(user_name, user_name_count, text, key, key_count, output);
}

bool JobCodeTranslator::EncryptAes11a(const WCHAR* user_name, const char* text, const WCHAR* key,
                                      CallbackBuffer& output) {
  if (!user_name || !text || !key) return false;
  if (BoundedLength(user_name, kMaxUserNameUnits) > kMaxUserNameUnits ||
      BoundedLength(key, kMaxKeyUnits) > kMaxKeyUnits || !Load()) {
    return false;
  }
  return mode_ == 1 ? EncryptAes11aJC(user_name, text, key, output)
                    : EncryptAes11aDDT(user_name, text, key, output);
}

CallbackBuffer* JobCodeTranslator::EncodeWithParams(CallbackBuffer* result,
                                                    const CallbackBuffer& input, const char* first,
                                                    const char* second) {
  CallbackBuffer& output = *new (result) CallbackBuffer;
  try {
    if (!Load()) return result;
    if (mode_ == 1) {
      if (input.size != 0) EncodeWithParamsJC(input, first, second, output);
    } else {
      EncodeWithParamsDDT(input, first, second, output);
    }
  } catch (...) {
    Empty(output);
  }
  return result;
}

CallbackBuffer* JobCodeTranslator::EncodeStoredValue(CallbackBuffer* result,
                                                     const CallbackBuffer& input) {
  try {
    const TranslatorPair pair = TranslatorPair::StoredValue();
    return EncodeWithParams(result, input, pair.first(), pair.second());
  } catch (...) {
    return new (result) CallbackBuffer;
  }
}

CallbackBuffer* JobCodeTranslator::DecodeWithParams(CallbackBuffer* result,
                                                    const CallbackBuffer& input, const char* first,
                                                    const char* second) {
  CallbackBuffer& output = *new (result) CallbackBuffer;
  try {
    if (input.size == 0 || !Load()) return result;
    if (mode_ == 1) {
      DecodeWithParamsJC(input, first, second, output);
    } else {
      DecodeWithParamsDDT(input, first, second, output);
    }
  } catch (...) {
    Empty(output);
  }
  return result;
}

CallbackBuffer* JobCodeTranslator::DecodeStoredValue(CallbackBuffer* result,
                                                     const CallbackBuffer& input) {
  try {
    if (input.size == 0) return new (result) CallbackBuffer;
    const TranslatorPair pair = TranslatorPair::StoredValue();
    return DecodeWithParams(result, input, pair.first(), pair.second());
  } catch (...) {
    return new (result) CallbackBuffer;
  }
}

CallbackBuffer* JobCodeTranslator::TranslateKind7(CallbackBuffer* result,
                                                  const CallbackBuffer& input, const char* first,
                                                  const char* second) {
  CallbackBuffer& output = *new (result) CallbackBuffer;
  if (input.size == 0 || IsEmpty(first) || IsEmpty(second)) return result;
  try {
    if (!Load() || mode_ != 1) return result;
    WidePairBlock block;
    block.Put(kWidePairFirstOffset, first, kWidePairFirstMax);
    block.Put(kWidePairSecondOffset, second, kWidePairSecondMax);
    Translate({jc_kind::kKind7, jc_info::kWidePair, block.bytes, kWidePairBlockLength, input.data,
               input.size},
              output);
  } catch (...) {
    Empty(output);
  }
  return result;
}

bool JobCodeTranslator::TranslateBytesWith(INT kind, const CallbackBuffer& input,
                                           CallbackBuffer& output) {
  if (!Translate({kind, 0, nullptr, 0, input.data, input.size}, output)) return false;
  try {
    if (std::uint64_t{output.size} + 1 >= output.capacity) {
      const std::uint64_t grown = std::uint64_t{output.size} * 2 + 1;
      output.Reserve(static_cast<std::uint32_t>(
          std::min<std::uint64_t>(grown, std::numeric_limits<std::uint32_t>::max() - 1)));
    }
    output.data[output.size++] = 0;
    return true;
  } catch (...) {
    Empty(output);
    return false;
  }
}

bool JobCodeTranslator::TranslateTextWith(INT kind, const char* text, CallbackBuffer& output) {
  const std::size_t length = std::strlen(text);
  if (length > std::numeric_limits<DWORD>::max()) return false;
  return Translate({kind, 0, nullptr, 0, text, static_cast<DWORD>(length)}, output);
}

template <typename Record>
bool JobCodeTranslator::TranslateWithNames(INT kind, INT information, const WCHAR* user_name,
                                           const char* text, const WCHAR* key,
                                           CallbackBuffer& output) {
  try {
    const std::size_t text_length = std::strlen(text);
    if (text_length > std::numeric_limits<DWORD>::max()) return false;
    const SecretCopy<WCHAR> user_copy(user_name, std::char_traits<WCHAR>::length(user_name), true);
    const SecretCopy<WCHAR> key_copy(key, std::char_traits<WCHAR>::length(key), true);
    const Record record{user_copy.get(), key_copy.get()};
    return Translate(
        {kind, information, &record, sizeof record, text, static_cast<DWORD>(text_length)}, output);
  } catch (...) {
    Empty(output);
    return false;
  }
}

bool JobCodeTranslator::TranslateWithPair(INT kind, INT information, const CallbackBuffer& input,
                                          const char* first, const char* second,
                                          CallbackBuffer& output) {
  PairBlock block;
  block.Put(kPairFirstOffset, first, kPairFirstMax);
  block.Put(kPairSecondOffset, second, kPairSecondMax);
  return Translate({kind, information, block.bytes, kPairBlockLength, input.data, input.size},
                   output);
}

bool JobCodeTranslator::TranslateBytesJC(const CallbackBuffer& input, CallbackBuffer& output) {
  return TranslateBytesWith(jc_kind::kBytes, input, output);
}

bool JobCodeTranslator::TranslateBytesDDT(const CallbackBuffer& input, CallbackBuffer& output) {
  return TranslateBytesWith(jc_kind::kDdtBytes, input, output);
}

bool JobCodeTranslator::EncodeWithParamsJC(const CallbackBuffer& input, const char* first,
                                           const char* second, CallbackBuffer& output) {
  return TranslateWithPair(jc_kind::kEncode, jc_info::kPair, input, first, second, output);
}

bool JobCodeTranslator::EncodeWithParamsDDT(const CallbackBuffer& input, const char* first,
                                            const char* second, CallbackBuffer& output) {
  return TranslateWithPair(jc_kind::kEncode, jc_info::kDdtPair, input, first, second, output);
}

bool JobCodeTranslator::DecodeWithParamsJC(const CallbackBuffer& input, const char* first,
                                           const char* second, CallbackBuffer& output) {
  return TranslateWithPair(jc_kind::kDecode, jc_info::kPair, input, first, second, output);
}

bool JobCodeTranslator::DecodeWithParamsDDT(const CallbackBuffer& input, const char* first,
                                            const char* second, CallbackBuffer& output) {
  return TranslateWithPair(jc_kind::kDecode, jc_info::kDdtPair, input, first, second, output);
}

bool JobCodeTranslator::TranslateTextJC(const char* text, CallbackBuffer& output) {
  return TranslateTextWith(jc_kind::kText, text, output);
}

bool JobCodeTranslator::TranslateTextDDT(const char* text, CallbackBuffer& output) {
  return TranslateTextWith(jc_kind::kDdtText, text, output);
}

bool JobCodeTranslator::EncryptDes04aJC(const WCHAR* user_name, const char* text, const WCHAR* key,
                                        CallbackBuffer& output) {
  return TranslateWithNames<JC_DES04A_PARAMW>(jc_kind::kDes04a, jc_info::kDes04a, user_name, text,
                                              key, output);
}

bool JobCodeTranslator::EncryptDes04aDDT(const WCHAR* user_name, const char* text, const WCHAR* key,
                                         CallbackBuffer& output) {
  return TranslateWithNames<DDT_DES04A_PARAMW>(jc_kind::kDdtDes04a, jc_info::kDdtDes04a, user_name,
                                               text, key, output);
}

bool JobCodeTranslator::EncryptAes11aRawJC(const BYTE* user_name, DWORD user_name_count,
                                           const char* text, const BYTE* key, DWORD key_count,
                                           CallbackBuffer& output) {
  try {
    const std::size_t text_length = std::strlen(text);
    if (text_length > std::numeric_limits<DWORD>::max()) return false;
    const SecretCopy<BYTE> user_copy(user_name, user_name_count, false);
    const SecretCopy<BYTE> key_copy(key, key_count, false);
    const JC_RAW_CREDENTIALS block{user_copy.get(), user_name_count, 0,
                                   key_copy.get(),  key_count,       0};
    return Translate({jc_kind::kAes11a, jc_info::kRawCredentials, &block, sizeof block, text,
                      static_cast<DWORD>(text_length)},
                     output);
  } catch (...) {
    Empty(output);
    return false;
  }
}

bool JobCodeTranslator::EncryptAes11aJC(const WCHAR* user_name, const char* text, const WCHAR* key,
                                        CallbackBuffer& output) {
  return TranslateWithNames<JC_AES11A_PARAMW>(jc_kind::kAes11a, jc_info::kAes11a, user_name, text,
                                              key, output);
}

bool JobCodeTranslator::EncryptAes11aDDT(const WCHAR*, const char*, const WCHAR*, CallbackBuffer&) {
  return false;
}

}  // namespace faxapi
