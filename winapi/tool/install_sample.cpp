// install-sample: the sample driver in the spooler's driver folder and a fax printer on it.
#include <windows.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "machine.h"
#include "spooler_store.h"
#include "tool.h"

namespace faxapi_machine {
namespace {
namespace fs = std::filesystem;
namespace spooler = winapi_internal::spooler;
using winapi_internal::FromUtf8;
using winapi_internal::ToUtf8;

// The files of the installed driver, as the build puts them in FAXAPI_SAMPLE_DRIVER_DIR
// (sample-driver/README.md names them).
constexpr const char* kDriverFiles[] = {
    "tolvfxui.dll",   // configuration module
    "tolvfxcl.ini",   // its ini file
    "tolvfxdb.dll",   // capabilities-database module
    "tolvfxdb.json",  // its models
    "tolvfxmd.cfz",   // metadata archive
    "tolvfxpl.dlz",   // plug-in repository
    "tolvfxti.dll",   // track-ID module
    "tolvfxjc.dll",   // job-code module
};
constexpr char kConfigurationModule[] = "tolvfxui.dll";
// The port-monitor client goes into the system folder, where it is found by its bare name.
constexpr char kPortMonitorClient[] = "QSBApi64.DLL";
constexpr char16_t kSystemFolder[] = u"C:\\Windows\\System32\\";

constexpr char16_t kDriverFolder[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\";
constexpr char kDriverName[] = "TOLVA FAX Sample";
constexpr char kDefaultPrinter[] = "TOLVA FAX";
constexpr char16_t kModelName[] = u"TOLVA FX-3000";  // a model of tolvfxdb.json

void SetText(const std::u16string& printer, const std::u16string& name,
             const std::u16string& text) {
  spooler::PrinterValue value;
  value.key = spooler::kDefaultKey;
  value.name = name;
  value.type = REG_SZ;
  value.bytes = spooler::TextBytes(text);
  if (spooler::SetPrinterValue(printer, value) != ERROR_SUCCESS) {
    throw std::runtime_error("cannot write the printer data of \"" + ToUtf8(printer) + "\"");
  }
}

}  // namespace

int InstallSampleCommand(Arguments& args) {
  const std::u16string printer_name = FromUtf8(args.Option("--printer").value_or(kDefaultPrinter));
  const std::u16string port = FromUtf8(args.Option("--port").value_or("FILE:"));
  const fs::path from = args.Option("--from").value_or(FAXAPI_SAMPLE_DRIVER_DIR);
  const std::string dir = args.Take("DIR");
  args.Finish();
  if (printer_name.empty()) throw UsageError("--printer is empty");
  if (port.empty()) throw UsageError("--port is empty");
  std::vector<const char*> files(std::begin(kDriverFiles), std::end(kDriverFiles));
  files.push_back(kPortMonitorClient);
  for (const char* file : files) {
    std::error_code error;
    if (!fs::is_regular_file(from / file, error)) {
      throw UsageError("the sample driver's file " + (from / file).string() +
                       " is missing (build the project, or name the folder with --from)");
    }
  }

  Arguments init({dir});
  InitCommand(init);  // a fresh folder becomes a machine first

  const auto folder = winapi_internal::MapPath(kDriverFolder);
  std::error_code error;
  fs::create_directories(*folder, error);
  if (error) throw std::runtime_error("cannot make " + folder->string());
  for (const char* file : kDriverFiles) {
    fs::copy_file(from / file, *folder / file, fs::copy_options::overwrite_existing, error);
    if (error) throw std::runtime_error("cannot copy " + (from / file).string());
  }
  const auto system_folder = winapi_internal::MapPath(kSystemFolder);
  fs::create_directories(*system_folder, error);
  if (error) throw std::runtime_error("cannot make " + system_folder->string());
  fs::copy_file(from / kPortMonitorClient, *system_folder / kPortMonitorClient,
                fs::copy_options::overwrite_existing, error);
  if (error) throw std::runtime_error("cannot copy " + (from / kPortMonitorClient).string());

  spooler::Driver driver;
  driver.name = FromUtf8(kDriverName);
  driver.config_file = kDriverFolder + FromUtf8(kConfigurationModule);
  if (!spooler::AddDriver(driver)) throw std::runtime_error("cannot write the spooler's state");

  spooler::Printer printer;
  printer.name = printer_name;
  printer.driver = driver.name;
  printer.port = port;
  printer.attributes = PRINTER_ATTRIBUTE_LOCAL;
  switch (spooler::AddPrinter(printer)) {
    case ERROR_SUCCESS:
      break;
    case ERROR_PRINTER_ALREADY_EXISTS:
      throw UsageError("a printer named \"" + ToUtf8(printer_name) + "\" exists already");
    default:
      throw std::runtime_error("cannot write the spooler's state");
  }
  // What marks a printer of this fax driver, and the name of its folder in the storage scheme.
  SetText(printer_name, u"common_scope::PDL", u"TELDOC");
  SetText(printer_name, u"common_scope::PrinterDirectoryName", printer_name);
  SetText(printer_name, u"common_scope::PrinterModelName", kModelName);
  return 0;
}

}  // namespace faxapi_machine
