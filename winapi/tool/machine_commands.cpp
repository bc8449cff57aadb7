// Commands on the machine as a whole: init and show.
#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "function_discovery_store.h"
#include "gdi.h"
#include "machine.h"
#include "spooler_store.h"
#include "tool.h"

namespace faxapi_machine {
namespace {
namespace fs = std::filesystem;
namespace spooler = winapi_internal::spooler;
using winapi_internal::FromUtf8;
using winapi_internal::ToUtf8;

constexpr std::size_t kPreviewBytes = 32;

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

bool Printable(std::uint32_t c) { return c >= 0x20 || c == '\t' || c == '\n' || c == '\r'; }

// Bytes that hold NUL-terminated UTF-16 text, mostly ASCII: the text.
std::optional<std::u16string> Utf16Text(const spooler::Bytes& bytes) {
  if (bytes.size() < 4 || bytes.size() % 2 != 0) return std::nullopt;
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
  }
  if (text.back() != 0) return std::nullopt;
  while (!text.empty() && text.back() == 0) text.pop_back();
  const auto ascii = std::count_if(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
  const bool plain = std::all_of(
      text.begin(), text.end(), [](char16_t c) { return Printable(c) && c != 0x7F && c < 0xD800; });
  if (text.empty() || !plain || ascii * 2 < static_cast<std::ptrdiff_t>(text.size())) {
    return std::nullopt;
  }
  return text;
}

// The text of a compressed blob: a 4-byte little-endian length, then a zlib stream that inflates
// to exactly that many bytes. Nothing for bytes of any other form.
std::optional<std::string> InflatedBlob(const spooler::Bytes& bytes) {
  if (bytes.size() < 6 || bytes[4] != 0x78) return std::nullopt;
  const uLongf stated = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uLongf{bytes[3]} << 24;
  if (stated > (bytes.size() - 4) * 1032 + 64) return std::nullopt;  // beyond what zlib can give
  std::string text(stated, '\0');
  uLongf size = stated;
  if (uncompress(reinterpret_cast<Bytef*>(text.data()), &size, bytes.data() + 4,
                 bytes.size() - 4) != Z_OK ||
      size != stated) {
    return std::nullopt;
  }
  return text;
}

// A short, readable form of bytes: the text when they hold UTF-16 or ASCII text, else hex.
std::string Preview(const spooler::Bytes& bytes) {
  if (bytes.empty()) return "(empty)";
  std::string size = std::to_string(bytes.size()) + (bytes.size() == 1 ? " byte" : " bytes");
  if (const auto text = Utf16Text(bytes)) return size + ", UTF-16 " + Quoted(ToUtf8(*text));
  if (std::all_of(bytes.begin(), bytes.end(),
                  [](std::uint8_t b) { return Printable(b) && b < 0x7F; })) {
    const std::string text(bytes.begin(), bytes.begin() + std::min(bytes.size(), std::size_t{200}));
    return size + ", text " + Quoted(text) + (bytes.size() > text.size() ? "..." : "");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < bytes.size() && i < kPreviewBytes; ++i) {
    if (i) hex += ' ';
    hex += kHex[bytes[i] >> 4];
    hex += kHex[bytes[i] & 0xF];
  }
  if (bytes.size() == 4) {  // a session identifier, as the lock records hold
    const auto value = static_cast<std::int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                                 static_cast<std::uint32_t>(bytes[3]) << 24);
    hex += " (int32 " + std::to_string(value) + ")";
  }
  return size + ": " + hex + (bytes.size() > kPreviewBytes ? " ..." : "");
}

std::string ValueText(const spooler::PrinterValue& value) {
  char number[64];
  switch (value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      std::u16string text;
      for (std::size_t i = 0; i + 1 < value.bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(value.bytes[i] | value.bytes[i + 1] << 8);
        if (unit == 0) break;
        text += unit;
      }
      return std::string(value.type == REG_SZ ? "REG_SZ " : "REG_EXPAND_SZ ") +
             Quoted(ToUtf8(text));
    }
    case REG_DWORD:
      if (value.bytes.size() == 4) {
        const std::uint32_t n = value.bytes[0] | value.bytes[1] << 8 | value.bytes[2] << 16 |
                                static_cast<std::uint32_t>(value.bytes[3]) << 24;
        std::snprintf(number, sizeof number, "REG_DWORD %u (0x%08x)", n, n);
        return number;
      }
      return "REG_DWORD, " + Preview(value.bytes);
    case REG_BINARY:
      return "REG_BINARY, " + Preview(value.bytes);
    default:
      std::snprintf(number, sizeof number, "type %u, ", value.type);
      return number + Preview(value.bytes);
  }
}

void ShowMachine() {
  const auto settings = winapi_internal::Settings();
  std::printf("Machine %s\n", winapi_internal::MachineFolder().c_str());
  std::printf("  code page %u, decimal separator %s, UI language 0x%04x, user %s\n",
              settings->code_page, Quoted(ToUtf8(settings->decimal_separator)).c_str(),
              settings->ui_language, Quoted(ToUtf8(settings->user_name)).c_str());
}

void ShowDrivers() {
  std::printf("\nDrivers\n");
  const auto drivers = spooler::ListDrivers();
  if (drivers.empty()) std::printf("  (none)\n");
  for (const spooler::Driver& driver : drivers) {
    std::printf("  %s (%s, version %u)\n", ToUtf8(driver.name).c_str(),
                ToUtf8(driver.environment).c_str(), driver.version);
    const std::pair<const char*, const std::u16string*> paths[] = {
        {"config file", &driver.config_file},
        {"driver path", &driver.driver_path},
        {"data file", &driver.data_file}};
    for (const auto& [label, path] : paths) {
      if (!path->empty()) std::printf("    %-12s %s\n", label, ToUtf8(*path).c_str());
    }
  }
}

void ShowPorts() {
  std::printf("\nPorts\n");
  const auto ports = spooler::ListPorts();
  if (ports.empty()) std::printf("  (none)\n");
  for (const spooler::Port& port : ports) {
    std::printf("  %s\n", ToUtf8(port.name).c_str());
    for (const auto& [command, reply] : port.replies) {
      std::printf("    XcvData %s: %s\n", ToUtf8(command).c_str(), Preview(reply).c_str());
    }
  }
}

// The devices Function Discovery finds, with their properties in order.
void ShowDevices() {
  namespace discovery = winapi_internal::function_discovery;
  std::printf("\nDevices (Function Discovery)\n");
  const auto devices = discovery::ListDevices();
  if (devices.empty()) std::printf("  (none)\n");
  const struct {
    const PROPERTYKEY& key;
    const char* name;
  } known[] = {{PKEY_PNPX_GlobalIdentity, "PNPX_GlobalIdentity"},
               {PKEY_PNPX_ServiceAddress, "PNPX_ServiceAddress"},
               {PKEY_PNPX_IpAddress, "PNPX_IpAddress"}};
  for (const discovery::Device& device : devices) {
    std::u16string category = device.category;
    if (!device.subcategory.empty()) category += u"\\" + device.subcategory;
    std::printf("  %s\n", ToUtf8(category).c_str());
    for (const discovery::Property& property : device.properties) {
      std::string name =
          discovery::FormatGuid(property.key.fmtid) + "," + std::to_string(property.key.pid);
      for (const auto& k : known) {
        if (IsEqualPropertyKey(k.key, property.key)) name = k.name;
      }
      const std::string value =
          property.type == VT_UI4 ? std::to_string(property.number) : Quoted(ToUtf8(property.text));
      std::printf("    %s = %s\n", name.c_str(), value.c_str());
    }
  }
}

void ShowPrinters() {
  std::printf("\nPrinters\n");
  const auto printers = spooler::ListPrinters();
  if (printers.empty()) std::printf("  (none)\n");
  for (const spooler::Printer& printer : printers) {
    std::printf("  %s\n", ToUtf8(printer.name).c_str());
    std::printf("    driver %s%s, port %s, attributes 0x%08x\n", ToUtf8(printer.driver).c_str(),
                spooler::FindDriver(printer.driver) ? "" : " (not installed)",
                ToUtf8(printer.port).c_str(), printer.attributes);
    if (!printer.server.empty() || !printer.share.empty()) {
      std::printf("    server %s, share %s\n", Quoted(ToUtf8(printer.server)).c_str(),
                  Quoted(ToUtf8(printer.share)).c_str());
    }
    if (!printer.device_mode.empty()) {
      std::printf("    device mode: %s\n", Preview(printer.device_mode).c_str());
    }
    for (const spooler::PrinterValue& value : spooler::ListPrinterValues(printer.name)) {
      std::printf("    %s\\%s = %s\n", ToUtf8(value.key).c_str(), ToUtf8(value.name).c_str(),
                  ValueText(value).c_str());
    }
  }
}

void ShowRecordFiles() {
  const std::u16string root = u"C:\\ProgramData\\TOLVA_DRV";
  std::printf("\nRecord files (%s\\)\n", ToUtf8(root).c_str());
  const auto folder = winapi_internal::MapPath(root);
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(*folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file(error)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) std::printf("  (none)\n");
  for (const fs::path& file : files) {
    const spooler::Bytes bytes = ReadWholeFile(file);
    std::printf("  %s\n", ToUtf8(winapi_internal::ToWindowsPath(file)).c_str());
    if (const auto text = InflatedBlob(bytes)) {
      std::printf("    %zu bytes, compressed; inflated, %zu bytes:\n    %s\n", bytes.size(),
                  text->size(), text->c_str());
    } else {
      std::printf("    %s\n", Preview(bytes).c_str());
    }
  }
}

// Escape data, which is often UTF-16 text without a terminator.
std::string EscapePreview(const spooler::Bytes& bytes) {
  spooler::Bytes terminated = bytes;
  terminated.insert(terminated.end(), {0, 0});
  if (const auto text = Utf16Text(terminated)) {
    return std::to_string(bytes.size()) + " bytes, UTF-16 " + Quoted(ToUtf8(*text)) +
           " without terminator";
  }
  return Preview(bytes);
}

void ShowJobs() {
  std::printf("\nPrinted jobs\n");
  const auto jobs = winapi_internal::PrintedJobs();
  if (jobs.empty()) std::printf("  (none)\n");
  for (const winapi_internal::PrintedJob& job : jobs) {
    std::printf("  job %d on %s: %s, %s\n", job.id, ToUtf8(job.printer).c_str(),
                Quoted(ToUtf8(job.document)).c_str(), job.state.c_str());
    for (const winapi_internal::PrintedEscape& escape : job.escapes) {
      std::printf("    escape %d%s: %s\n", escape.escape,
                  escape.escape == PASSTHROUGH ? " (PASSTHROUGH)" : "",
                  EscapePreview(escape.bytes).c_str());
    }
  }
}

// The sections of show, in order.
constexpr void (*kShowSections[])() = {ShowMachine,  ShowDrivers,     ShowPorts, ShowDevices,
                                       ShowPrinters, ShowRecordFiles, ShowJobs};

}  // namespace

int InitCommand(Arguments& args) {
  const std::string dir = args.Take("DIR");
  args.Finish();
  UseMachine(dir, true);
  const fs::path settings = winapi_internal::MachineFolder() / "machine.json";
  std::error_code error;
  if (!fs::exists(settings, error)) {
    Json::Value defaults(Json::objectValue);
    defaults["code_page"] = 1252;
    defaults["decimal_separator"] = ".";
    defaults["ui_language"] = 0x0409;
    if (!winapi_internal::WriteJsonFileAtomically(settings, defaults)) {
      throw std::runtime_error("cannot write " + settings.string());
    }
  }
  // The machine's own system modules.
  const auto system_folder = winapi_internal::MapPath(u"C:\\Windows\\System32");
  fs::create_directories(*system_folder, error);
  for (const auto& module : fs::directory_iterator(FAXAPI_SYSTEM32_DIR, error)) {
    fs::copy_file(module.path(), *system_folder / module.path().filename(),
                  fs::copy_options::overwrite_existing, error);
    if (error) throw std::runtime_error("cannot copy " + module.path().string());
  }
  if (error) throw std::runtime_error(std::string("cannot install the system modules of ") +
                                      FAXAPI_SYSTEM32_DIR);
  return 0;
}

int ShowCommand(Arguments& args) {
  const std::string dir = args.Take("DIR");
  args.Finish();
  UseMachine(dir);
  for (const auto section : kShowSections) section();
  return 0;
}

}  // namespace faxapi_machine
