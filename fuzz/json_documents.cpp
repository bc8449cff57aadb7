// The document store's JSON documents: a document that parses writes out as text that parses to
// the same document.
#include <json/reader.h>
#include <json/writer.h>

#include <cstdio>

#include "fuzz_input.h"
#include "storage/json_helper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  const auto document = faxapi::JsonHelper::CreateFromBytes(bytes, WT("localdata.json"));
  if (!document) return 0;
  Json::StreamWriterBuilder writer;
  writer["emitUTF8"] = true;  // texts as they were read, even where they are not UTF-8
  const std::string text = Json::writeString(writer, document->document);
  const auto again = faxapi::JsonHelper::CreateFromBytes(
      std::vector<std::uint8_t>(text.begin(), text.end()), WT("localdata.json"));
  FUZZ_ASSERT(again);
  FUZZ_ASSERT(again->document == document->document);
  return 0;
}
