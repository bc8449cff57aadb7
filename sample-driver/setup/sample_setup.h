// The sample fax driver on a Windows spooler (a Wine prefix, above all): its files in the
// printer-driver folder, the driver, printers on it with the printer data that makes them fax
// printers, the test port monitor, ports mapped to files, and a readable view of it all. The
// setup tool and the Windows tests use it alike.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace faxapi::setup {

inline constexpr wchar_t kSampleDriverName[] = L"TOLVA FAX Sample";
inline constexpr wchar_t kSamplePrinterName[] = L"TOLVA FAX";
inline constexpr wchar_t kSampleModelName[] = L"TOLVA FX-3000";  // a model of tolvfxdb.json
// The test port monitor: its name and its file in the system folder.
inline constexpr wchar_t kTestMonitorName[] = L"TOLVA Test Port";
inline constexpr wchar_t kTestMonitorFile[] = L"tolvtmon.dll";

// A step of the setup that Windows refused: what was done and the error code.
class SetupError : public std::runtime_error {
 public:
  SetupError(const std::wstring& step, DWORD code);
  DWORD code() const { return code_; }

 private:
  DWORD code_;
};

// UTF-8 for messages and output.
std::string Utf8(const std::wstring& text);

// The built sample driver's folder as this prefix sees it (the build folder on drive Z:).
std::wstring DefaultSampleSource();

// Copies the sample driver's files from source into the printer-driver folder and the
// port-monitor client into the system folder, and adds the driver (level 3); again when it is
// there already. Serialised across the prefix's processes.
void InstallSampleDriver(const std::wstring& source = DefaultSampleSource());

// The driver (installed first when needed) and a printer named printer_name on port, with "PDL"
// "TELDOC", "PrinterDirectoryName" (the printer's name) and "PrinterModelName" in
// "common_scope". A printer of that name is replaced.
void InstallSamplePrinter(const std::wstring& printer_name, const std::wstring& port = L"FILE:",
                          const std::wstring& source = DefaultSampleSource());

// Deletes the printer; nothing when there is none.
void RemovePrinter(const std::wstring& printer_name);

// Sets a REG_SZ printer data value under "PrinterDriverData".
void SetPrinterText(const std::wstring& printer_name, const std::wstring& value_name,
                    const std::wstring& text);

// The built test port monitor as this prefix sees it.
std::wstring DefaultTestMonitor();

// The test port monitor (monitor, copied into the system folder as kTestMonitorFile) with a port
// named port whose transceive replies are the files of reply_folder, each named by its command
// ("GetConfigInfo", "DeviceID"); the port's key under the monitor's holds the folder as
// "Replies".
void InstallTestPort(const std::wstring& port, const std::wstring& reply_folder,
                     const std::wstring& monitor = DefaultTestMonitor());

// The transceive replies of a test port, as faxapi-machine add-port gives them to a stand-in
// port; an empty one is not given.
struct TestPortReplies {
  std::wstring tcp_host;         // "GetConfigInfo": a standard TCP/IP port with this host address
  std::wstring snmp_community;   // and this SNMP community
  std::wstring monitor_address;  // "QSBGetAddress": the maker's port-monitor client's answer
  std::wstring device_id;        // "DeviceID": a web-services port's device
};

// The test port monitor with a port answering replies, from a folder of the port's own under
// the spooler's folder.
void InstallTestPort(const std::wstring& port, const TestPortReplies& replies,
                     const std::wstring& monitor = DefaultTestMonitor());

// Makes print jobs on port land in the host file unix_path (Wine's spooler settings).
void MapPortToFile(const std::wstring& port, const std::string& unix_path);

// The common application-data folder's "TOLVA_DRV" folder, where the records lie.
std::wstring RecordRoot();

// The text of a compressed record (4-byte little-endian length, zlib stream); nothing when the
// bytes are no such record.
std::optional<std::string> InflateRecord(const std::vector<std::uint8_t>& bytes);

// The whole file, or nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::wstring& path);

// Printers with their printer data, then the record files (compressed ones inflated).
void Show(std::FILE* out);

}  // namespace faxapi::setup
