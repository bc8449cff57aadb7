// The sample driver installed once on the process's machine, with what the metadata databases
// are made with, and the checks that every cache-file target makes.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/locked_file.h"
#include "core/module_lock.h"
#include "core/platform.h"
#include "core/printer_handle.h"
#include "fuzz_input.h"

namespace faxapi::fuzz {

using Bytes = std::vector<std::uint8_t>;

struct SampleDriver {
  HMODULE module = nullptr;  // the configuration module
  ModuleLock lock;
  std::unique_ptr<PrinterHandle> printer;
  DateTimeStamp archive_time;
  WString common_folder;  // the driver's common folder, ending in "\"
};

// Installed on first use, in the machine of Machine().
SampleDriver& Sample();

// A document of the sample's metadata archive, or null.
const Json::Value* SampleDocument(const WString& folder, const WString& name);
// The text as JSON; false when it does not parse, also when it nests deeper than the reader
// goes (which it reports by throwing).
bool ParseJson(const Bytes& text, Json::Value& out);
// The member names of the document's object member (of the root when member is empty).
std::vector<WString> MemberNames(const Json::Value* document, const char* member = "");

// Files of the driver's common folder, by their path below it. A written file carries the
// archive's time, as the caches that the library writes do.
Bytes ReadCommonFile(const WString& relative);
void WriteCommonFile(const WString& relative, const Bytes& bytes);
void RemoveCommonFile(const WString& relative);

// The content of a cache file from an input's bytes: as they are, or closed by the checksum
// trailer of a SerialBuffer, so that mutations reach the reader behind the checksum.
Bytes CacheContent(Bytes payload, bool framed);

// Reads a cache-target input: flags (bit 0: framed), a probe name, the cache content.
struct CacheInput {
  explicit CacheInput(FuzzInput& input);
  std::uint8_t flags;
  WString probe;
  Bytes content;
};
// The seed of such an input: the cache file as the library wrote it, with the flags and the
// probe name; framed (flags bit 0), without its checksum trailer.
Bytes CacheSeed(const Bytes& cache, const std::string& probe, std::uint8_t flags);

// Writes an extended-wording package (at its Windows path) with the sample model's English
// wording and the release version 2.1.
void WriteSampleWordingPackage(const WString& path);

// What the database made over the cache files answers, as texts.
using Answers = std::vector<WString>;
// An answer text: "(null)" for null.
WString Answer(const WCHAR* text);
WString Answer(bool found, std::int64_t number);

// The property of every cache loader, given the file that the library builds from the archive:
// with content as the cache file, a database answers; the file is then either content
// (trusted) or the built one (rebuilt); and a second database made afterwards answers the same,
// so that what the first one read, or built and wrote again, reads back the same.
void CheckCacheFile(const WString& relative, const Bytes& content, const Bytes& built,
                    const std::function<Answers()>& answer);
// The cache file that the library builds when there is none, made through answer.
Bytes BuiltCacheFile(const WString& relative, const std::function<Answers()>& answer);

// One input of a cache target whose database is asked by name: the file built from the archive
// (once per process) and the input's content, each probed for the sample's names and the
// input's probe name, as CheckCacheFile says.
void CheckNamedCacheInput(const WString& relative, const std::uint8_t* data, std::size_t size,
                          const std::function<std::vector<WString>()>& sample_names,
                          const std::function<Answers(const std::vector<WString>&)>& probe);
// The paper names of a paper document of the sample's archive: the standard ones, then the
// custom ones.
std::vector<WString> SamplePaperNames(const WString& document);

}  // namespace faxapi::fuzz
