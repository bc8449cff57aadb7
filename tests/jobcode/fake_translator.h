// A job-code translator without a module, for the tests of its users.
#pragma once

#include <new>
#include <string>
#include <vector>

#include "core/callback_buffer.h"
#include "jobcode/job_code_translator.h"

namespace faxapi::testing {

inline std::vector<std::uint8_t> BytesOf(const CallbackBuffer& buffer) {
  return buffer.size ? std::vector<std::uint8_t>(buffer.data, buffer.data + buffer.size)
                     : std::vector<std::uint8_t>();
}
inline std::vector<std::uint8_t> BytesOf(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}
inline CallbackBuffer Buffer(const std::string& text) { return CallbackBuffer(BytesOf(text)); }

// Stored values are encoded by putting "E:" before the bytes and decoded only when they carry
// it; failing makes both give nothing.
class FakeTranslator : public JobCodeTranslator {
 public:
  FakeTranslator() : JobCodeTranslator(nullptr) {}
  using JobCodeTranslator::DecodeStoredValue;
  using JobCodeTranslator::EncodeStoredValue;

  CallbackBuffer* EncodeStoredValue(CallbackBuffer* result, const CallbackBuffer& input) override {
    if (failing || input.size == 0) return new (result) CallbackBuffer();
    std::vector<std::uint8_t> bytes = BytesOf("E:");
    bytes.insert(bytes.end(), input.data, input.data + input.size);
    return new (result) CallbackBuffer(bytes);
  }
  CallbackBuffer* DecodeStoredValue(CallbackBuffer* result, const CallbackBuffer& input) override {
    const std::vector<std::uint8_t> bytes = BytesOf(input);
    if (failing || bytes.size() < 2 || bytes[0] != 'E' || bytes[1] != ':') {
      return new (result) CallbackBuffer();
    }
    return new (result) CallbackBuffer(std::vector<std::uint8_t>(bytes.begin() + 2, bytes.end()));
  }

  bool failing = false;
};

}  // namespace faxapi::testing
