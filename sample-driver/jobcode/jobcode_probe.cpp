// The probe job-code module (jobcode_probe.h). Builds: JC_PROBE_INTERFACE adds JCGetInterface and
// JCDisposeInterface; JC_PROBE_TRANSLATE_DATA adds DDT_TranslateData to the other DDT_* exports.
#include "jobcode_probe.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "core/platform.h"
#include "module_export.h"

#define JC_PROBE_EXPORT SAMPLE_EXPORT

using faxapi::JCHandle;
using faxapi::JCInterface;

namespace {

JCProbeState state;

struct Handle {
  JCProbeTranslation* record;  // null beyond the first eight
};

template <std::size_t N>
void CopyText(WCHAR (&out)[N], const WCHAR* text) {
  if (!text) return;
  const std::size_t length = std::min(std::char_traits<WCHAR>::length(text), N - 1);
  std::copy_n(text, length, out);
}

INT Create(INT kind, JCHandle* handle) {
  const int index = state.creates++;
  if (state.create_result != 0) return state.create_result;
  auto* made = new (std::nothrow) Handle{index < 8 ? &state.translations[index] : nullptr};
  if (made->record) made->record->kind = kind;
  *handle = made;
  return 0;
}

INT Dispose(JCHandle handle) {
  ++state.disposes;
  auto* made = static_cast<Handle*>(handle);
  if (made->record) made->record->disposed = true;
  delete made;
  return 0;
}

INT SetInfo(JCHandle handle, INT information, const void* block, DWORD length) {
  JCProbeTranslation* record = static_cast<Handle*>(handle)->record;
  if (record) {
    record->info_set = true;
    record->information = information;
    record->block_length = length;
    std::memcpy(record->block, block, std::min<DWORD>(length, sizeof record->block));
    if (length == 16) {
      const WCHAR* texts[2];
      std::memcpy(texts, block, sizeof texts);
      CopyText(record->user_name, texts[0]);
      CopyText(record->key, texts[1]);
    } else if (length == sizeof(faxapi::JC_RAW_CREDENTIALS)) {
      faxapi::JC_RAW_CREDENTIALS raw;
      std::memcpy(&raw, block, sizeof raw);
      record->raw_user_name_count = raw.user_name_count;
      record->raw_key_count = raw.key_count;
      std::memcpy(record->raw_user_name, raw.user_name,
                  std::min<DWORD>(raw.user_name_count, sizeof record->raw_user_name));
      std::memcpy(record->raw_key, raw.key, std::min<DWORD>(raw.key_count, sizeof record->raw_key));
    }
  }
  return state.set_info_result;
}

[[maybe_unused]] INT TranslateData(JCHandle handle, const void* input, DWORD input_length,
                                   void* output, DWORD capacity, DWORD* count) {
  JCProbeTranslation* record = static_cast<Handle*>(handle)->record;
  const bool first = record ? record->translate_calls++ == 0 : output == nullptr;
  const auto* in = static_cast<const unsigned char*>(input);
  if (first) {
    if (record) {
      record->output_null_first = output == nullptr && capacity == 0;
      record->input_length = input_length;
      if (in) std::memcpy(record->input, in, std::min<DWORD>(input_length, sizeof record->input));
    }
    *count = state.size_zero ? 0 : input_length;
    return state.first_result;
  }
  if (record) record->second_capacity = capacity;
  if (state.second_result != 0) return state.second_result;
  const DWORD written = std::min(input_length, capacity);
  auto* out = static_cast<unsigned char*>(output);
  for (DWORD i = 0; i < written; ++i) out[i] = in[input_length - 1 - i];
  *count = state.second_count != 0 ? state.second_count : written;
  return 0;
}

}  // namespace

JC_PROBE_EXPORT JCProbeState* JCProbe_State() { return &state; }

#ifdef JC_PROBE_INTERFACE
JC_PROBE_EXPORT INT JCGetInterface(DWORD version, JCInterface** record) {
  const int call = state.get_interface_calls++;
  if (call < 8) state.versions_asked[call] = version;
  *record = nullptr;
  for (const DWORD refused : state.refused_versions) {
    if (refused != 0 && refused == version) return 1;
  }
  if (state.null_record) return 0;
  *record = new JCInterface{&Create, &Dispose, &SetInfo, &TranslateData};
  ++state.records_out;
  return 0;
}

JC_PROBE_EXPORT void JCDisposeInterface(JCInterface* record) {
  ++state.records_disposed;
  state.last_disposed_record = record;
  delete record;
}
#endif

JC_PROBE_EXPORT INT DDT_CreateTranslator(INT kind, JCHandle* handle) {
  return Create(kind, handle);
}
JC_PROBE_EXPORT INT DDT_DisposeTranslator(JCHandle handle) { return Dispose(handle); }
JC_PROBE_EXPORT INT DDT_SetTranslationInfo(JCHandle handle, INT information, const void* block,
                                           DWORD length) {
  return SetInfo(handle, information, block, length);
}
#ifdef JC_PROBE_TRANSLATE_DATA
JC_PROBE_EXPORT INT DDT_TranslateData(JCHandle handle, const void* input, DWORD input_length,
                                      void* output, DWORD capacity, DWORD* count) {
  return TranslateData(handle, input, input_length, output, capacity, count);
}
#endif
