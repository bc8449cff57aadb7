// The system's one way to the driver's job-code module, which encodes and decodes job codes,
// stored device settings and credentials.
#pragma once

#include <memory>

#include "core/callback_buffer.h"
#include "core/dll_file.h"
#include "core/module_interface.h"
#include "core/platform.h"
#include "jobcode/jobcode_module.h"

namespace faxapi {

// Finds the module through the ini key "JobCode_DllName" in "common_scope" beside the
// configuration module, loads it at the first operation and binds its entry points through the
// interface record of JCGetInterface (mode 1) or the DDT_* exports (mode 0). No operation throws:
// every failure answers false or an empty buffer, and a failed load is tried again by the next
// operation. One thread at a time.
//
// Outside code reaches the translator through the fax UI parameter: the virtual operations keep
// their order and signatures. Those that answer a buffer construct it at the address given first
// and answer that address, which is how an MSVC-built caller passes and expects it; the
// overloads without it answer the buffer by value.
class JobCodeTranslator : public ModuleInterface {
 public:
  // An unloaded translator, or null when memory is short.
  static JobCodeTranslator* Create(HMODULE configuration_module);
  JobCodeTranslator(const JobCodeTranslator&) = delete;
  JobCodeTranslator& operator=(const JobCodeTranslator&) = delete;

  void* DeletingDestructor(unsigned int flags) final {
    return DestroyThroughVirtualDestructor(this, flags);
  }

  // The input's bytes translated, followed by one NUL byte that the size counts. An empty input
  // answers true and leaves the output as it was.
  virtual bool TranslateBytes(const CallbackBuffer& input, CallbackBuffer& output);
  // The text's bytes without the terminator; false for a null text.
  virtual bool TranslateText(const char* text, CallbackBuffer& output);
  // The text with the user name (at most 128 units) and the key (at most 32 units).
  virtual bool EncryptDes04a(const WCHAR* user_name, const char* text, const WCHAR* key,
                             CallbackBuffer& output);
  // As EncryptAes11a with the user name and key as byte strings; mode 1 only.
  virtual bool EncryptAes11aRaw(const BYTE* user_name, DWORD user_name_count, const char* text,
                                const BYTE* key, DWORD key_count, CallbackBuffer& output);
  // Mode 1 only.
  virtual bool EncryptAes11a(const WCHAR* user_name, const char* text, const WCHAR* key,
                             CallbackBuffer& output);
  // Encoding and decoding with a pair of parameter strings (at most 8 and 7 bytes are used);
  // the translated bytes, or an empty buffer.
  virtual CallbackBuffer* EncodeWithParams(CallbackBuffer* result, const CallbackBuffer& input,
                                           const char* first, const char* second);
  // EncodeWithParams and DecodeWithParams with the stored-value pair of the build; the two are
  // inverse.
  virtual CallbackBuffer* EncodeStoredValue(CallbackBuffer* result, const CallbackBuffer& input);
  virtual CallbackBuffer* DecodeWithParams(CallbackBuffer* result, const CallbackBuffer& input,
                                           const char* first, const char* second);
  virtual CallbackBuffer* DecodeStoredValue(CallbackBuffer* result, const CallbackBuffer& input);
  // Kind 7 with the wide pair block (at most 16 and 32 bytes); mode 1 only. Empty unless the
  // input and both strings are non-empty.
  virtual CallbackBuffer* TranslateKind7(CallbackBuffer* result, const CallbackBuffer& input,
                                         const char* first, const char* second);

  CallbackBuffer EncodeWithParams(const CallbackBuffer& input, const char* first,
                                  const char* second) {
    return TakeBuffer(
        [&](CallbackBuffer* at) { return EncodeWithParams(at, input, first, second); });
  }
  CallbackBuffer EncodeStoredValue(const CallbackBuffer& input) {
    return TakeBuffer([&](CallbackBuffer* at) { return EncodeStoredValue(at, input); });
  }
  CallbackBuffer DecodeWithParams(const CallbackBuffer& input, const char* first,
                                  const char* second) {
    return TakeBuffer(
        [&](CallbackBuffer* at) { return DecodeWithParams(at, input, first, second); });
  }
  CallbackBuffer DecodeStoredValue(const CallbackBuffer& input) {
    return TakeBuffer([&](CallbackBuffer* at) { return DecodeStoredValue(at, input); });
  }
  CallbackBuffer TranslateKind7(const CallbackBuffer& input, const char* first,
                                const char* second) {
    return TakeBuffer([&](CallbackBuffer* at) { return TranslateKind7(at, input, first, second); });
  }

  // Binds the module's entry points; true when they are (or already were) bound.
  virtual bool Load();
  // Releases the interface record and forgets the entry points; the module stays held.
  virtual void Unload();

  // 1 when the entry points came from the interface record, 0 from the DDT_* exports.
  int mode() const { return mode_; }
  bool loaded() const { return loaded_; }

 protected:
  explicit JobCodeTranslator(HMODULE configuration_module);

  // The operations of each mode.
  virtual bool TranslateBytesJC(const CallbackBuffer& input, CallbackBuffer& output);
  virtual bool TranslateBytesDDT(const CallbackBuffer& input, CallbackBuffer& output);
  virtual bool EncodeWithParamsJC(const CallbackBuffer& input, const char* first,
                                  const char* second, CallbackBuffer& output);
  virtual bool EncodeWithParamsDDT(const CallbackBuffer& input, const char* first,
                                   const char* second, CallbackBuffer& output);
  virtual bool DecodeWithParamsJC(const CallbackBuffer& input, const char* first,
                                  const char* second, CallbackBuffer& output);
  virtual bool DecodeWithParamsDDT(const CallbackBuffer& input, const char* first,
                                   const char* second, CallbackBuffer& output);
  virtual bool TranslateTextJC(const char* text, CallbackBuffer& output);
  virtual bool TranslateTextDDT(const char* text, CallbackBuffer& output);
  virtual bool EncryptDes04aJC(const WCHAR* user_name, const char* text, const WCHAR* key,
                               CallbackBuffer& output);
  virtual bool EncryptDes04aDDT(const WCHAR* user_name, const char* text, const WCHAR* key,
                                CallbackBuffer& output);
  virtual bool EncryptAes11aRawJC(const BYTE* user_name, DWORD user_name_count, const char* text,
                                  const BYTE* key, DWORD key_count, CallbackBuffer& output);
  virtual bool EncryptAes11aJC(const WCHAR* user_name, const char* text, const WCHAR* key,
                               CallbackBuffer& output);
  virtual bool EncryptAes11aDDT(const WCHAR* user_name, const char* text, const WCHAR* key,
                                CallbackBuffer& output);

 public:
  // Unloads, then lets go of the module. After the operations: its two slots under GCC follow
  // every slot a module knows.
  virtual ~JobCodeTranslator();

 private:
  struct Translation;
  // One translation through the bound entry points: handle, block, size query, translation,
  // disposal. False, with the output emptied, on any failure; false with the output as it was
  // when the module needs no bytes.
  bool Translate(const Translation& translation, CallbackBuffer& output) noexcept;
  void LoadOrThrow();
  // The patterns of the operations: bytes with a NUL appended, a text's bytes, a text with a
  // user name and key in a record of two pointers, an input with the pair block.
  bool TranslateBytesWith(INT kind, const CallbackBuffer& input, CallbackBuffer& output);
  bool TranslateTextWith(INT kind, const char* text, CallbackBuffer& output);
  template <typename Record>
  bool TranslateWithNames(INT kind, INT information, const WCHAR* user_name, const char* text,
                          const WCHAR* key, CallbackBuffer& output);
  bool TranslateWithPair(INT kind, INT information, const CallbackBuffer& input, const char* first,
                         const char* second, CallbackBuffer& output);

  HMODULE configuration_module_;
  std::shared_ptr<DllFile> module_;
  JCInterface* record_ = nullptr;
  JCCreateTranslator_F create_ = nullptr;
  JCDisposeTranslator_F dispose_ = nullptr;
  JCSetTranslationInfo_F set_info_ = nullptr;
  JCTranslateData_F translate_ = nullptr;
  int mode_ = 0;
  bool loaded_ = false;
};

}  // namespace faxapi
