/*
 * Installs the sample fax driver, its printers and a test port through the Windows spooler and
 * registry, and prints the local printers and record files. The installing functions share one
 * named mutex, so that processes do not mix their steps. Files are copied before the spooler is
 * told of them, and a printer gets its marking values only once it exists. A failed installing
 * step throws SetupError with a Windows error code, while the printer listing leaves out what it
 * cannot read. Spooler queries run twice, first for the size and then for the data, and the
 * structures they return point into the same buffer.
 */
#include "sample_setup.h"

#include <shlobj.h>
#include <winspool.h>
#include <zlib.h>

#include <algorithm>
#include <cwchar>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace faxapi::setup {
namespace {

// The driver folder, the driver and the monitor are all asked for or registered under this one
// environment; a mismatch would have DriverInstalled look in a different place from the
// installation.
constexpr wchar_t kEnvironment[] = L"Windows x64";
constexpr wchar_t kDataKey[] = L"PrinterDriverData";
// The Global prefix makes the name common to all sessions rather than local to one.
constexpr wchar_t kSetupMutex[] = L"Global\\faxapi-sample-setup";
constexpr wchar_t kMonitorsKey[] = L"System\\CurrentControlSet\\Control\\Print\\Monitors\\";
constexpr wchar_t kWineSpoolerKey[] = L"Software\\Wine\\Printing\\Spooler";

// The standard TCP/IP port monitor's configuration reply: its size, and where the host address
// and the SNMP community lie in it (UTF-16, with their room in units).
constexpr std::size_t kConfigReplySize = 964;
// The two fields adjoin: 49 units of 2 bytes from offset 144 end at 242, where the community
// begins. Its 33 units end at 308, within the 964 bytes.
constexpr std::size_t kHostAddressOffset = 144;
constexpr std::size_t kHostAddressUnits = 49;
constexpr std::size_t kSnmpCommunityOffset = 242;
constexpr std::size_t kSnmpCommunityUnits = 33;

// The files of the installed driver as the build puts them in the sample driver's folder
// (sample-driver/README.md names them), after the configuration module and the PostScript
// description that Wine's PostScript driver renders the driver's jobs with.
constexpr const wchar_t* kDependentFiles[] = {
    L"tolvfxcl.ini", L"tolvfxdb.dll", L"tolvfxdb.json", L"tolvfxmd.cfz",
    L"tolvfxpl.dlz", L"tolvfxti.dll", L"tolvfxjc.dll",
};
// Kept out of kDependentFiles because the driver record names it in a field of its own, as it does
// the printer description and the rendering driver.
constexpr wchar_t kConfigurationModule[] = L"tolvfxui.dll";
constexpr wchar_t kPrinterDescription[] = L"tolvfxps.ppd";
// Wine's PostScript driver renders the jobs; it comes from the system folder or, where Wine keeps
// no file of it there, from the folder of the driver's version, where Wine puts it.
constexpr wchar_t kRenderingDriver[] = L"wineps.drv";
constexpr wchar_t kVersionFolder[] = L"3\\";
// The port-monitor client goes into the system folder, where the library finds it by its bare name.
constexpr wchar_t kPortMonitorClient[] = L"QSBApi64.DLL";

// The Windows path of a host path of the build: drive Z: is the host's root in a Wine prefix.
std::wstring HostPath(const char* path) {
  // "/opt/build" becomes "Z:\opt\build". Each byte is widened by itself, so the path is expected
  // to be ASCII.
  std::wstring windows = L"Z:";
  for (const char* c = path; *c; ++c) windows += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
  return windows;
}

std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  // A result of MAX_PATH or more is the size that would have been needed, not a length written, so
  // the buffer holds no usable path then.
  if (length == 0 || length >= MAX_PATH) throw SetupError(L"GetSystemDirectoryW", GetLastError());
  return folder;
}

std::wstring DriverFolder() {
  DWORD needed = 0;
  GetPrinterDriverDirectoryW(nullptr, const_cast<LPWSTR>(kEnvironment), 1, nullptr, 0, &needed);
  // The extra unit keeps the buffer non-empty even when the first call reports no size. Real
  // failures are left to the second call, whose error is the one thrown.
  std::vector<BYTE> bytes(needed + sizeof(wchar_t));
  if (!GetPrinterDriverDirectoryW(nullptr, const_cast<LPWSTR>(kEnvironment), 1, bytes.data(),
                                  static_cast<DWORD>(bytes.size()), &needed)) {
    throw SetupError(L"GetPrinterDriverDirectoryW", GetLastError());
  }
  return reinterpret_cast<const wchar_t*>(bytes.data());
}

// Overwrites an existing target, so an installation can be repeated over an earlier one.
void Copy(const std::wstring& from, const std::wstring& to) {
  if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) {
    throw SetupError(L"CopyFileW " + from + L" to " + to, GetLastError());
  }
}

// The prefix-wide setup mutex, held for the scope.
class SetupLock {
 public:
  SetupLock() : mutex_(CreateMutexW(nullptr, FALSE, kSetupMutex)) {
    if (!mutex_) throw SetupError(L"CreateMutexW", GetLastError());
    // Waits without a time limit: a second setup process stands here until the first has finished.
    WaitForSingleObject(mutex_, INFINITE);
  }
  ~SetupLock() {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
  // A copy would release the mutex and close its handle a second time.
  SetupLock(const SetupLock&) = delete;
  SetupLock& operator=(const SetupLock&) = delete;

 private:
  HANDLE mutex_;
};

// A printer opened with full access, closed at the end of the scope; null when there is none.
class Printer {
 public:
  // Does not throw when the open fails, so each caller decides what a null handle means:
  // RemovePrinter and ShowPrinterData do nothing, SetPrinterText throws. The name is copied
  // because OpenPrinterW takes a writable string.
  explicit Printer(const std::wstring& name) {
    PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    std::wstring writable = name;
    if (!OpenPrinterW(writable.data(), &handle_, &access)) handle_ = nullptr;
  }
  ~Printer() {
    if (handle_) ClosePrinter(handle_);
  }
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// Compares names exactly, including case. A failed or empty enumeration counts as not installed,
// which makes InstallSamplePrinter install the driver.
bool DriverInstalled() {
  DWORD needed = 0;
  DWORD count = 0;
  EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(kEnvironment), 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> bytes(needed);
  if (needed == 0 || !EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(kEnvironment), 1,
                                          bytes.data(), needed, &needed, &count)) {
    return false;
  }
  const auto* drivers = reinterpret_cast<const DRIVER_INFO_1W*>(bytes.data());
  return std::any_of(drivers, drivers + count, [](const DRIVER_INFO_1W& driver) {
    return driver.pName && std::wstring(driver.pName) == kSampleDriverName;
  });
}

// The caller must hold SetupLock. Every file is put in the spooler's driver folder first, because
// the registration at the end names them by their paths there. A copy that fails throws before
// anything is registered.
void InstallDriverLocked(const std::wstring& source) {
  const std::wstring folder = DriverFolder() + L"\\";
  const std::wstring system = SystemFolder() + L"\\";
  std::vector<std::wstring> files(std::begin(kDependentFiles), std::end(kDependentFiles));
  files.push_back(kConfigurationModule);
  files.push_back(kPrinterDescription);
  for (const std::wstring& file : files) Copy(source + L"\\" + file, folder + file);
  const std::wstring rendering = system + kRenderingDriver;
  // The system folder's file is preferred; only when it has no attributes to read is the copy in
  // the version folder taken.
  Copy(GetFileAttributesW(rendering.c_str()) != INVALID_FILE_ATTRIBUTES
           ? rendering
           : folder + kVersionFolder + kRenderingDriver,
       folder + kRenderingDriver);
  Copy(source + L"\\" + kPortMonitorClient, system + kPortMonitorClient);

  // The spooler expects a list in which each path ends in a NUL and one more NUL ends the list, as
  // in "a\0b\0\0". The character is appended as L'\0' because a string literal would add nothing.
  std::wstring dependent;
  for (const wchar_t* file : kDependentFiles) dependent += folder + file + L'\0';
  dependent += L'\0';
  // The record holds plain pointers into these strings, so they must stay alive and unchanged
  // until AddPrinterDriverExW returns.
  std::wstring driver_path = folder + kRenderingDriver;
  std::wstring data_file = folder + kPrinterDescription;
  std::wstring config_file = folder + kConfigurationModule;
  DRIVER_INFO_3W driver = {};
  driver.cVersion = 3;
  driver.pName = const_cast<LPWSTR>(kSampleDriverName);
  driver.pEnvironment = const_cast<LPWSTR>(kEnvironment);
  driver.pDriverPath = driver_path.data();
  driver.pDataFile = data_file.data();
  driver.pConfigFile = config_file.data();
  driver.pDependentFiles = dependent.data();
  // The spooler copies the files from the driver folder into the folder of the driver's version.
  if (!AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&driver), APD_COPY_ALL_FILES)) {
    throw SetupError(L"AddPrinterDriverExW", GetLastError());
  }
}

// Size is in bytes, and an odd last byte is dropped by the division. Registry text may or may not
// count its terminator, so trailing NULs are removed; inner ones stay.
std::wstring TextOf(const BYTE* data, DWORD size) {
  std::wstring text(reinterpret_cast<const wchar_t*>(data), size / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

// Text as UTF-16LE at offset of bytes, cut to units - 1 units so that a terminator stays.
void PutText(std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t units,
             const std::wstring& text) {
  // With 49 units at most 48 are written, and the last keeps the zero that the caller filled the
  // buffer with. The caller must provide offset + 2 * units bytes, since nothing is checked here.
  for (std::size_t i = 0; i < text.size() && i + 1 < units; ++i) {
    bytes[offset + 2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
    bytes[offset + 2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
  }
}

// Sized for the text and its terminator, so PutText cuts nothing: "ab" gives 6 bytes, 61 00 62 00
// 00 00.
std::vector<std::uint8_t> TextReply(const std::wstring& text) {
  std::vector<std::uint8_t> bytes((text.size() + 1) * 2, 0);
  PutText(bytes, 0, text.size() + 1, text);
  return bytes;
}

void WriteReply(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open is caught here as well, because the stream stays in its failed state through the
  // write. Streams carry no Windows error code, so a fixed one is given.
  if (!out) throw SetupError(L"writing " + path, ERROR_WRITE_FAULT);
}

// Shows the full size but no more than the first 32 bytes: 4F 0A becomes "2 bytes: 4f 0a", and a
// longer block ends in " ...".
std::string Preview(const BYTE* data, std::size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string text = std::to_string(size) + " bytes";
  if (size > 0) text += ":";
  for (std::size_t i = 0; i < size && i < 32; ++i) {
    text += ' ';
    text += digits[data[i] >> 4];
    text += digits[data[i] & 15];
  }
  if (size > 32) text += " ...";
  return text;
}

std::string ValueText(DWORD type, const BYTE* data, DWORD size) {
  switch (type) {
    case REG_SZ:
      return "\"" + Utf8(TextOf(data, size)) + "\"";
    case REG_DWORD:
      // A number of any other size is not copied but shown as raw bytes by Preview.
      if (size == sizeof(DWORD)) {
        // Copied rather than read through a cast pointer, since the data need not be aligned for a
        // DWORD.
        DWORD number;
        std::memcpy(&number, data, sizeof number);
        return std::to_string(number);
      }
      break;
    default:
      break;
  }
  return Preview(data, size);
}

// Prints nothing when the printer cannot be opened or has no values under the key, so the rest of
// the listing goes on.
void ShowPrinterData(std::FILE* out, const std::wstring& printer_name) {
  const Printer printer(printer_name);
  if (!printer.get()) return;
  DWORD needed = 0;
  DWORD count = 0;
  EnumPrinterDataExW(printer.get(), kDataKey, nullptr, 0, &needed, &count);
  std::vector<BYTE> bytes(needed);
  if (needed == 0 ||
      EnumPrinterDataExW(printer.get(), kDataKey, bytes.data(), needed, &needed, &count) !=
          ERROR_SUCCESS) {
    return;
  }
  const auto* values = reinterpret_cast<const PRINTER_ENUM_VALUESW*>(bytes.data());
  for (DWORD i = 0; i < count; ++i) {
    std::fprintf(out, "    %s\\%s = %s\n", Utf8(kDataKey).c_str(),
                 Utf8(values[i].pValueName).c_str(),
                 ValueText(values[i].dwType, values[i].pData, values[i].cbData).c_str());
  }
}

void ShowPrinters(std::FILE* out) {
  std::fprintf(out, "Printers\n");
  DWORD needed = 0;
  DWORD count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> bytes(needed);
  if (needed == 0 ||
      !EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, bytes.data(), needed, &needed, &count)) {
    // Drops whatever count the failed call left, so the loop below never reads the empty or
    // unfilled buffer.
    count = 0;
  }
  if (count == 0) std::fprintf(out, "  (none)\n");
  // The names in each record point into bytes as well, so the buffer must outlive the loop.
  const auto* printers = reinterpret_cast<const PRINTER_INFO_2W*>(bytes.data());
  for (DWORD i = 0; i < count; ++i) {
    const PRINTER_INFO_2W& printer = printers[i];
    std::fprintf(out, "  %s\n    driver %s, port %s, attributes 0x%08lx\n",
                 Utf8(printer.pPrinterName).c_str(), Utf8(printer.pDriverName).c_str(),
                 Utf8(printer.pPortName ? printer.pPortName : L"").c_str(),
                 static_cast<unsigned long>(printer.Attributes));
    ShowPrinterData(out, printer.pPrinterName);
  }
}

// Adds to files rather than replacing it, which lets the recursive calls share one list. A folder
// that is missing or cannot be searched adds nothing.
void ListFiles(const std::wstring& folder, std::vector<std::wstring>& files) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = found.cFileName;
    // Following these two entries would recurse into the same folder or its parent without end.
    // The continue still runs the loop condition, so the search moves on.
    if (name == L"." || name == L"..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ListFiles(folder + L"\\" + name, files);
    } else {
      files.push_back(folder + L"\\" + name);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

void ShowRecordFiles(std::FILE* out) {
  const std::wstring root = RecordRoot();
  std::fprintf(out, "\nRecord files (%s\\)\n", Utf8(root).c_str());
  std::vector<std::wstring> files;
  ListFiles(root, files);
  // The search order depends on the file system; sorting makes the output the same from run to
  // run.
  std::sort(files.begin(), files.end());
  if (files.empty()) std::fprintf(out, "  (none)\n");
  for (const std::wstring& file : files) {
    std::fprintf(out, "  %s\n", Utf8(file).c_str());
    const auto bytes = ReadWholeFile(file);
    if (!bytes) {
      std::fprintf(out, "    (cannot be read)\n");
    } else if (const auto text = InflateRecord(*bytes)) {
      std::fprintf(out, "    %zu bytes, compressed; inflated, %zu bytes:\n    %s\n", bytes->size(),
                   text->size(), text->c_str());
    } else {
      std::fprintf(out, "    %s\n", Preview(bytes->data(), bytes->size()).c_str());
    }
  }
}

}  // namespace

// The code is kept beside the message so that a caller can test it without parsing text. Callers
// pass GetLastError() directly, before another call can change it.
SetupError::SetupError(const std::wstring& step, DWORD code)
    : std::runtime_error(Utf8(step) + " failed with error " + std::to_string(code)), code_(code) {}

std::string Utf8(const std::wstring& text) {
  // WideCharToMultiByte treats a zero length as an error, so empty text is answered here.
  if (text.empty()) return {};
  // The explicit length leaves the terminator out of the count, so the result has no NUL at its
  // end.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string narrow(size > 0 ? size : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                      nullptr, nullptr);
  return narrow;
}

std::wstring DefaultSampleSource() { return HostPath(FAXAPI_SAMPLE_DRIVER_DIR); }

// Copies and registers the files even when the driver is already there, unlike
// InstallSamplePrinter.
void InstallSampleDriver(const std::wstring& source) {
  const SetupLock lock;
  InstallDriverLocked(source);
}

// An installed driver is kept as it is, and source is then unused. A printer of the same name is
// deleted first, so its old settings do not carry over to the new one.
void InstallSamplePrinter(const std::wstring& printer_name, const std::wstring& port,
                          const std::wstring& source) {
  const SetupLock lock;
  if (!DriverInstalled()) InstallDriverLocked(source);
  RemovePrinter(printer_name);
  // AddPrinterW takes writable strings, and info keeps pointers to these copies until the call is
  // done.
  std::wstring name = printer_name;
  std::wstring port_name = port;
  PRINTER_INFO_2W info = {};
  info.pPrinterName = name.data();
  info.pPortName = port_name.data();
  info.pDriverName = const_cast<LPWSTR>(kSampleDriverName);
  info.pPrintProcessor = const_cast<LPWSTR>(L"WinPrint");
  info.pDatatype = const_cast<LPWSTR>(L"RAW");
  info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  const HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  if (!printer) throw SetupError(L"AddPrinterW " + printer_name, GetLastError());
  ClosePrinter(printer);
  // What marks a printer of this fax driver, and the name of its folder in the storage scheme.
  SetPrinterText(printer_name, L"common_scope::PDL", L"TELDOC");
  SetPrinterText(printer_name, L"common_scope::PrinterDirectoryName", printer_name);
  SetPrinterText(printer_name, L"common_scope::PrinterModelName", kSampleModelName);
}

// A printer that cannot be opened is treated as already gone; only a failed deletion throws.
void RemovePrinter(const std::wstring& printer_name) {
  const Printer printer(printer_name);
  if (printer.get() && !DeletePrinter(printer.get())) {
    throw SetupError(L"DeletePrinter " + printer_name, GetLastError());
  }
}

void SetPrinterText(const std::wstring& printer_name, const std::wstring& value_name,
                    const std::wstring& text) {
  const Printer printer(printer_name);
  if (!printer.get()) throw SetupError(L"OpenPrinterW " + printer_name, GetLastError());
  const DWORD status = SetPrinterDataExW(
      printer.get(), kDataKey, value_name.c_str(), REG_SZ,
      reinterpret_cast<BYTE*>(const_cast<wchar_t*>(text.c_str())),
      static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  // This call returns its error code instead of setting the last error, so status is what gets
  // thrown.
  if (status != ERROR_SUCCESS) throw SetupError(L"SetPrinterDataExW " + value_name, status);
}

std::wstring DefaultTestMonitor() { return HostPath(FAXAPI_TEST_MONITOR); }

// Takes a folder of replies that is already prepared; the overload with TestPortReplies builds one
// and ends by calling this.
void InstallTestPort(const std::wstring& port, const std::wstring& reply_folder,
                     const std::wstring& monitor) {
  const SetupLock lock;
  const std::wstring installed = SystemFolder() + L"\\" + kTestMonitorFile;
  // A monitor that a process of the prefix has loaded stays as it is.
  if (!CopyFileW(monitor.c_str(), installed.c_str(), FALSE) &&
      GetFileAttributesW(installed.c_str()) == INVALID_FILE_ATTRIBUTES) {
    throw SetupError(L"CopyFileW " + monitor, GetLastError());
  }
  // The port before the monitor: the spooler finds a port's monitor by its ports key.
  const std::wstring port_key = std::wstring(kMonitorsKey) + kTestMonitorName + L"\\Ports\\" + port;
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, port_key.c_str(), 0, nullptr, 0,
                                   KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) {
    status = RegSetValueExW(key, L"Replies", 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(reply_folder.c_str()),
                            static_cast<DWORD>((reply_folder.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  if (status != ERROR_SUCCESS) throw SetupError(L"RegSetValueExW " + port_key, status);
  MONITOR_INFO_2W info = {};
  info.pName = const_cast<LPWSTR>(kTestMonitorName);
  info.pEnvironment = const_cast<LPWSTR>(kEnvironment);
  info.pDLLName = const_cast<LPWSTR>(kTestMonitorFile);
  // An already registered monitor is fine, since the same one serves every port added under its
  // Ports key.
  if (!AddMonitorW(nullptr, 2, reinterpret_cast<BYTE*>(&info)) &&
      GetLastError() != ERROR_PRINT_MONITOR_ALREADY_INSTALLED) {
    throw SetupError(L"AddMonitorW", GetLastError());
  }
}

void InstallTestPort(const std::wstring& port, const TestPortReplies& replies,
                     const std::wstring& monitor) {
  // A name of the port that the file system takes.
  std::wstring folder_name;
  // "LPT1:" becomes "LPT1_". Only the folder is renamed; the port is registered under its own
  // name.
  for (const wchar_t c : port) folder_name += std::wcschr(L"\\/:*?\"<>|", c) ? L'_' : c;
  const std::wstring folder = SystemFolder() + L"\\spool\\tolvtmon\\" + folder_name;
  std::error_code error;
  // Replies of an earlier call must go, because a reply left empty this time writes no file and
  // the old one would remain.
  std::filesystem::remove_all(std::filesystem::path(folder), error);
  std::filesystem::create_directories(std::filesystem::path(folder), error);
  if (error) throw SetupError(L"making " + folder, static_cast<DWORD>(error.value()));
  if (!replies.tcp_host.empty() || !replies.snmp_community.empty()) {
    // One block carries both fields, so it is written when either is given; the other field and
    // all remaining bytes stay zero.
    std::vector<std::uint8_t> config(kConfigReplySize, 0);
    PutText(config, kHostAddressOffset, kHostAddressUnits, replies.tcp_host);
    PutText(config, kSnmpCommunityOffset, kSnmpCommunityUnits, replies.snmp_community);
    WriteReply(folder + L"\\GetConfigInfo", config);
  }
  if (!replies.monitor_address.empty()) {
    WriteReply(folder + L"\\QSBGetAddress", TextReply(replies.monitor_address));
  }
  // Each file bears the name of one request; QSBGetAddress above is the one that the port-monitor
  // client sends.
  if (!replies.device_id.empty()) WriteReply(folder + L"\\DeviceID", TextReply(replies.device_id));
  InstallTestPort(port, folder, monitor);
}

// The value's name is the port and its text the host path, written for the current user only.
// Bytes are widened one by one, so the path is expected to be ASCII.
void MapPortToFile(const std::wstring& port, const std::string& unix_path) {
  const std::wstring path(unix_path.begin(), unix_path.end());
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kWineSpoolerKey, 0, nullptr, 0,
                                   KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status == ERROR_SUCCESS) {
    status = RegSetValueExW(key, port.c_str(), 0, REG_SZ,
                            reinterpret_cast<const BYTE*>(path.c_str()),
                            static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  if (status != ERROR_SUCCESS) throw SetupError(L"RegSetValueExW " + port, status);
}

std::wstring RecordRoot() {
  wchar_t folder[MAX_PATH] = {};
  // Returns an HRESULT and not a last error, which is why a fixed code is thrown.
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, folder))) {
    throw SetupError(L"SHGetFolderPathW", ERROR_PATH_NOT_FOUND);
  }
  return std::wstring(folder) + L"\\TOLVA_DRV";
}

// A record is a 4-byte little-endian length of the inflated text followed by a zlib stream. Lead
// bytes 00 01 00 00 state 256 bytes.
std::optional<std::string> InflateRecord(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const uLongf stated = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uLongf{bytes[3]} << 24;
  // The length comes from the file and decides the allocation below, so more than 64 MiB (67108864
  // bytes) is taken as no record.
  if (stated > (64u << 20)) return std::nullopt;
  std::string text(stated, '\0');
  uLongf size = stated;
  if (uncompress(reinterpret_cast<Bytef*>(text.data()), &size, bytes.data() + 4,
                 static_cast<uLong>(bytes.size() - 4)) != Z_OK ||
      size != stated) {
    return std::nullopt;
  }
  return text;
}

// An empty file gives an empty vector; only a file that cannot be opened gives no value.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void Show(std::FILE* out) {
  ShowPrinters(out);
  ShowRecordFiles(out);
}

}  // namespace faxapi::setup
