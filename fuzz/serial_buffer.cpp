// The framing of the binary cache files: a content that loads is its payload and checksum, gives
// the same content when finished again, and reads as any sequence of items without leaving it.
#include "storage/serial_buffer.h"

#include <cstdio>

#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  faxapi::fuzz::FuzzInput input(data, size);
  const std::uint8_t reads = input.Byte();  // two bits per read: which item comes next
  const std::vector<std::uint8_t> content = input.Rest();

  faxapi::SerialBuffer buffer;
  if (!buffer.Load(content.data(), content.size())) {
    FUZZ_ASSERT(buffer.Remaining() == 0);
    return 0;
  }
  FUZZ_ASSERT(content.size() >= 4);
  const std::uint8_t* finished = buffer.Finish();
  FUZZ_ASSERT(finished);
  const auto again = buffer.Content();
  FUZZ_ASSERT(again.size() == content.size());
  FUZZ_ASSERT(std::equal(again.begin(), again.end(), content.begin()));

  for (int item = 0; item < 4 && !buffer.AtEnd(); ++item) {
    const std::size_t before = buffer.Remaining();
    std::uint16_t u16 = 0;
    std::uint32_t u32 = 0;
    std::uint64_t u64 = 0;
    switch ((reads >> (2 * item)) & 3) {
      case 0:
        if (buffer.ReadUInt16(u16)) FUZZ_ASSERT(buffer.Remaining() == before - 2);
        break;
      case 1:
        if (buffer.ReadUInt32(u32)) FUZZ_ASSERT(buffer.Remaining() == before - 4);
        break;
      case 2:
        if (buffer.ReadUInt64(u64)) FUZZ_ASSERT(buffer.Remaining() == before - 8);
        break;
      default:
        if (const WCHAR* text = buffer.ReadWideString()) {
          const std::size_t units = std::char_traits<WCHAR>::length(text);
          FUZZ_ASSERT(buffer.Remaining() <= before - 2 * (units + 2));
        }
        break;
    }
    FUZZ_ASSERT(buffer.Remaining() <= before);
  }
  return 0;
}
