// Sessions through the C boundary on the sample printer: random setter calls with random
// argument records and texts, then IfxLock. A lock that succeeds leaves "api_forced_setting" as
// a blob that inflates to a JSON object. One machine for the process; every input starts from a
// printer without records.
#include <faxapi.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "api/exports/sample_records.h"
#include "fuzz_input.h"
#include "fuzz_machine.h"

namespace {

using faxapi::fuzz::FuzzInput;

// A record of exactly its size, filled from the input: its texts need not be terminated.
template <class Record>
std::unique_ptr<Record> RecordFrom(FuzzInput& input) {
  auto record = std::make_unique<Record>();
  const auto bytes = input.Bytes(sizeof(Record));
  if (!bytes.empty()) std::memcpy(record.get(), bytes.data(), bytes.size());
  return record;
}

// A destination record of exactly its size: the line type and the address with its terminator.
struct Destination {
  explicit Destination(FuzzInput& input) {
    const std::uint32_t line_type = input.Byte() % 20;
    const std::string address = input.Narrow(80);
    storage.resize(sizeof(IfxDestinationRecord) + address.size() + 1);
    auto* record = reinterpret_cast<IfxDestinationRecord*>(storage.data());
    record->line_type = line_type;
    std::memcpy(record->address, address.c_str(), address.size() + 1);
  }
  const IfxDestinationRecord* get() const {
    return reinterpret_cast<const IfxDestinationRecord*>(storage.data());
  }
  std::vector<std::uint8_t> storage;
};

// A text argument, or null when the input says so.
struct TextArgument {
  explicit TextArgument(FuzzInput& input, std::size_t max_bytes = 96)
      : null(input.Byte() == 0xFF), text(input.Narrow(max_bytes)) {}
  const char* get() const { return null ? nullptr : text.c_str(); }
  bool null;
  std::string text;
};

void CallOneSetter(IFXHANDLE handle, FuzzInput& input) {
  switch (input.Byte() % 17) {
    case 0:
      IfxCoverPage(handle, input.Byte() % 4, input.Byte() % 3);
      break;
    case 1:
      IfxCoverPageFrom(handle, RecordFrom<IfxCoverPageFromRecord>(input).get());
      break;
    case 2:
      IfxCoverPageMessage(handle, TextArgument(input, 600).get());
      break;
    case 3:
      IfxCoverPageTo(handle, RecordFrom<IfxCoverPageToRecord>(input).get());
      break;
    case 4:
      IfxSpecifyCoverPage(handle, TextArgument(input, 300).get());
      break;
    case 5:
      IfxDocumentBox(handle, RecordFrom<IfxDocumentBoxRecord>(input).get());
      break;
    case 6:
      IfxDuplicate(handle, input.Byte() % 4);
      break;
    case 7: {
      const auto type = static_cast<std::int16_t>(input.Byte() % 4);
      const auto flag = static_cast<std::int16_t>(input.Byte() % 3);
      IfxSaveAsFile(handle, type, TextArgument(input, 300).get(), flag);
      break;
    }
    case 8: {
      const std::uint32_t flags = input.Byte();
      IfxMailNotification(handle, flags, TextArgument(input).get());
      break;
    }
    case 9:
      IfxLineType(handle, input.Byte() % 20);
      break;
    case 10: {
      const std::uint32_t count = input.Byte() % 4;
      IfxSender(handle, count, TextArgument(input, 300).get());
      break;
    }
    case 11: {
      const Destination destination(input);
      if (input.Byte() & 1) {
        IfxSenderIndiv(handle, destination.get(), nullptr);
      } else {
        IfxSenderIndiv(handle, destination.get(),
                       RecordFrom<IfxDestinationNameRecord>(input).get());
      }
      break;
    }
    case 12: {
      const TextArgument number(input, 40);
      IfxSetSenderInfo(handle, number.get(), TextArgument(input, 40).get());
      break;
    }
    case 13: {
      const std::int32_t enable = input.Byte() % 3;
      IfxStartTime(handle, enable, input.UInt32() % 2600);
      break;
    }
    case 14:
      IfxTTI(handle, input.Byte() % 4);
      break;
    case 15:
      IfxUserCode(handle, TextArgument(input, 40).get());
      break;
    default:
      IfxUserID(handle, TextArgument(input, 40).get());
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  faxapi::fuzz::Machine();
  faxapi::testing::InstallSampleDriver();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::error_code ignored;
  std::filesystem::remove_all(faxapi::testing::SampleRecordFolder(), ignored);
  FuzzInput input(data, size);
  IFXHANDLE handle = IfxOpenEx(faxapi::testing::kSamplePrinter);
  FUZZ_ASSERT(handle);
  for (int call = 0; call < 24 && !input.Empty(); ++call) CallOneSetter(handle, input);

  if (IfxLock(handle) == 0) {
    const auto settings = faxapi::testing::ForcedSettingItems();
    FUZZ_ASSERT(settings && settings->isObject());
    FUZZ_ASSERT(IfxUnlock(handle) == 0);
  }
  FUZZ_ASSERT(IfxClose(handle) == 0);
  return 0;
}
