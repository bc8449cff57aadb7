// Printing through device contexts. A document's job record is rewritten at every step, so a
// reader of the machine folder sees what has been sent so far and whether the job ended.
#include "gdi.h"

#include <json/value.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <unordered_set>

#include "machine.h"
#include "spooler_store.h"

namespace winapi_internal {
namespace fs = std::filesystem;

namespace {

// The pointer itself serves as the HDC, so a context stays at one address from CreateDCW to
// DeleteDC. StartDocW sets job_file and job together and FinishJob clears them together; the other
// calls test only job_file to learn whether a document is open.
struct DeviceContext {
  std::u16string printer;
  fs::path job_file;  // empty while no document is open
  Json::Value job;
};

// Held for the whole of each call on a context, including the file writes, so one thread cannot
// delete a context that another is using.
std::mutex& ContextsMutex() {
  static std::mutex mutex;
  return mutex;
}
std::unordered_set<DeviceContext*>& Contexts() {
  static std::unordered_set<DeviceContext*> contexts;
  return contexts;
}

// The live context behind dc, or null with ERROR_INVALID_HANDLE. Callers hold ContextsMutex().
DeviceContext* ContextOf(HDC dc) {
  // The value is only compared with the set's pointers before it is known to be live, so a null or
  // made-up handle is rejected without being dereferenced.
  auto* context = reinterpret_cast<DeviceContext*>(dc);
  if (!Contexts().contains(context)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return context;
}

// Pads with zeros so that names sort as numbers up to 999999: job 7 becomes "000007.json" and
// comes before "000010.json".
std::string JobFileName(int id) {
  char name[32];
  std::snprintf(name, sizeof name, "%06d.json", id);
  return name;
}

// Reserves the next job number by creating its file exclusively, so processes never share one.
int ReserveJob(fs::path& file) {
  std::error_code error;
  fs::create_directories(JobsFolder(), error);
  int id = 1;
  for (fs::directory_iterator it(JobsFolder(), error), end; !error && it != end;
       it.increment(error)) {
    // Starts one above the highest number present: "000007.json" has the stem "000007", which
    // gives 8. A name that does not start with a number counts as 0 and leaves id at 1 or more.
    id = std::max(id, std::atoi(it->path().stem().c_str()) + 1);
  }
  for (;; ++id) {
    file = JobsFolder() / JobFileName(id);
    // Mode "x" fails with EEXIST when another process took the number after the scan, and the loop
    // then tries the next one. Any other error ends the search with 0, as a higher number would
    // not help.
    if (std::FILE* created = std::fopen(file.c_str(), "wx")) {
      std::fclose(created);
      return id;
    }
    if (errno != EEXIST) return 0;
  }
}

// Two lowercase digits per byte, high half first: 27 becomes "1b". With size 0 bytes is never read
// and may be null.
std::string Hex(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// The inverse of Hex: "1b" gives 1 << 4 | 11, which is 27. Setting bit 0x20 lets uppercase letters
// through as well; a last digit without a partner is dropped.
std::vector<std::uint8_t> FromHex(std::string_view text) {
  const auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(digit(text[i]) << 4 | digit(text[i + 1])));
  }
  return bytes;
}

std::string OptionalText(LPCWSTR text) { return text ? ToUtf8(text) : std::string(); }

// Closes the open document with the given final state.
bool FinishJob(DeviceContext& context, const char* state) {
  context.job["state"] = state;
  const bool written = WriteJsonFileAtomically(context.job_file, context.job);
  // Cleared whether or not the write succeeded, so the context can start another document either
  // way.
  context.job_file.clear();
  context.job = Json::Value();
  return written;
}

}  // namespace

fs::path JobsFolder() { return MachineFolder() / "spooler" / "jobs"; }

std::vector<PrintedJob> PrintedJobs() {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::directory_iterator it(JobsFolder(), error), end; !error && it != end;
       it.increment(error)) {
    // Skips the temporary files of WriteJsonFileAtomically, whose names go on after ".json".
    if (it->path().extension() == ".json") files.push_back(it->path());
  }
  // Directory iteration has no defined order; the padded names bring the jobs into number order.
  std::sort(files.begin(), files.end());
  std::vector<PrintedJob> jobs;
  for (const auto& file : files) {
    const Json::Value record = ReadJsonFile(file);
    if (!record.isObject()) continue;  // reserved, not yet written
    PrintedJob job;
    job.id = record["id"].asInt();
    job.printer = FromUtf8(record["printer"].asString());
    job.document = FromUtf8(record["document"].asString());
    job.state = record["state"].asString();
    for (const auto& escape : record["escapes"]) {
      job.escapes.push_back({escape["escape"].asInt(), FromHex(escape["bytes"].asString())});
    }
    jobs.push_back(std::move(job));
  }
  return jobs;
}

// Names are compared exactly, including case. A missing or non-array setting makes nothing fail,
// and entries that are not strings are passed over.
bool GdiCallFails(const char* function) {
  const Json::Value& failures = Settings()->root["gdi_failures"];
  if (!failures.isArray()) return false;
  for (const auto& name : failures) {
    if (name.isString() && name.asString() == function) return true;
  }
  return false;
}

}  // namespace winapi_internal

using namespace winapi_internal;

HDC WINAPI CreateDCW(LPCWSTR, LPCWSTR device, LPCWSTR, const DEVMODEW*) {
  // A null or empty device, a configured failure and an unknown printer all end in the same error
  // below.
  const auto printer =
      device && *device && !GdiCallFails("CreateDCW") ? spooler::FindPrinter(device) : std::nullopt;
  if (!printer) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  auto* context = new DeviceContext{printer->name, {}, {}};
  std::lock_guard lock(ContextsMutex());
  Contexts().insert(context);
  return reinterpret_cast<HDC>(context);
}

int WINAPI StartDocW(HDC dc, const DOCINFOW* info) {
  std::lock_guard lock(ContextsMutex());
  DeviceContext* context = ContextOf(dc);
  if (!context) return SP_ERROR;
  // A context holds one document at a time; the open one must be ended or aborted first.
  if (!info || !context->job_file.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  // Checked before a number is reserved, so a configured failure leaves no file behind.
  if (GdiCallFails("StartDocW")) {
    SetLastError(ERROR_INVALID_PRINTER_COMMAND);
    return SP_ERROR;
  }
  fs::path file;
  const int id = ReserveJob(file);
  if (id <= 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return SP_ERROR;
  }
  Json::Value job(Json::objectValue);
  job["id"] = id;
  job["printer"] = ToUtf8(context->printer);
  job["document"] = OptionalText(info->lpszDocName);
  job["output"] = OptionalText(info->lpszOutput);
  job["datatype"] = OptionalText(info->lpszDatatype);
  job["type"] = info->fwType;
  job["escapes"] = Json::Value(Json::arrayValue);
  job["state"] = "printing";
  if (!WriteJsonFileAtomically(file, job)) {
    std::error_code error;
    // Gives up the reserved file, which would otherwise stay behind empty.
    fs::remove(file, error);
    SetLastError(ERROR_ACCESS_DENIED);
    return SP_ERROR;
  }
  // Set only after the first write succeeded, so a failed start leaves the context without an open
  // document.
  context->job_file = file;
  context->job = std::move(job);
  return id;
}

int WINAPI ExtEscape(HDC dc, int escape, int input_size, LPCSTR input, int, LPSTR) {
  std::lock_guard lock(ContextsMutex());
  DeviceContext* context = ContextOf(dc);
  if (!context) return SP_ERROR;
  // 0 reports an escape that is not supported, whether or not a document is open.
  if (escape != PASSTHROUGH) return 0;
  if (input_size < 0 || (input_size > 0 && !input) || context->job_file.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  if (GdiCallFails("ExtEscape")) {
    SetLastError(ERROR_INVALID_PRINTER_COMMAND);
    return SP_ERROR;
  }
  Json::Value record(Json::objectValue);
  record["escape"] = escape;
  record["bytes"] = Hex(reinterpret_cast<const std::uint8_t*>(input), input_size);
  context->job["escapes"].append(record);
  if (!WriteJsonFileAtomically(context->job_file, context->job)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return SP_ERROR;
  }
  // Empty input returns 1, because 0 would read as an unsupported escape.
  return input_size > 0 ? input_size : 1;
}

int WINAPI EndDoc(HDC dc) {
  std::lock_guard lock(ContextsMutex());
  DeviceContext* context = ContextOf(dc);
  if (!context) return SP_ERROR;
  if (context->job_file.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  // A failing end leaves the document open, as the spooler does; the caller aborts it.
  if (GdiCallFails("EndDoc")) {
    SetLastError(ERROR_INVALID_PRINTER_COMMAND);
    return SP_ERROR;
  }
  return FinishJob(*context, "ended") ? 1 : SP_ERROR;
}

// Does not consult GdiCallFails, so it can still close a document whose EndDoc was made to fail.
int WINAPI AbortDoc(HDC dc) {
  std::lock_guard lock(ContextsMutex());
  DeviceContext* context = ContextOf(dc);
  if (!context) return SP_ERROR;
  if (context->job_file.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  return FinishJob(*context, "aborted") ? 1 : SP_ERROR;
}

BOOL WINAPI DeleteDC(HDC dc) {
  std::lock_guard lock(ContextsMutex());
  DeviceContext* context = ContextOf(dc);
  if (!context) return FALSE;
  // Ends the record of a document left open, which would otherwise stay at "printing". The context
  // goes away even when this write fails.
  if (!context->job_file.empty()) FinishJob(*context, "aborted");
  Contexts().erase(context);
  delete context;
  return TRUE;
}
