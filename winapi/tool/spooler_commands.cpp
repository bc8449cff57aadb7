// Commands that set the spooler up: drivers, ports, printers and printer data.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "machine.h"
#include "spooler_store.h"
#include "tool.h"

namespace faxapi_machine {
namespace {
namespace spooler = winapi_internal::spooler;
using winapi_internal::FromUtf8;
using winapi_internal::ToUtf8;

// Writes text as NUL-terminated UTF-16 into a field of units units at offset.
void PutText(spooler::Bytes& block, std::size_t offset, std::size_t units,
             const std::u16string& text, const std::string& what) {
  if (text.size() >= units) {
    throw UsageError(what + " is longer than " + std::to_string(units - 1) + " characters");
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    block[offset + 2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
    block[offset + 2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
  }
}

void PutDword(spooler::Bytes& block, std::size_t offset, std::uint32_t value) {
  const spooler::Bytes bytes = spooler::DwordBytes(value);
  std::memcpy(block.data() + offset, bytes.data(), bytes.size());
}

// The standard TCP/IP port monitor's reply to "GetConfigInfo" (its port data, 964 bytes).
spooler::Bytes TcpConfigReply(const std::u16string& port, const std::u16string& host,
                              const std::u16string& community) {
  spooler::Bytes reply(964, 0);
  PutText(reply, 0, 64, port, "the port name");
  PutDword(reply, 128, 1);    // version
  PutDword(reply, 132, 1);    // protocol: raw
  PutDword(reply, 136, 964);  // size
  PutText(reply, 144, 49, host, "--tcp-host");
  PutText(reply, 242, 33, community, "--snmp-community");
  return reply;
}

}  // namespace

int AddDriverCommand(Arguments& args) {
  spooler::Driver driver;
  driver.config_file = FromUtf8(args.Option("--config-file").value_or(""));
  driver.driver_path = FromUtf8(args.Option("--driver-path").value_or(""));
  driver.data_file = FromUtf8(args.Option("--data-file").value_or(""));
  if (auto environment = args.Option("--environment")) driver.environment = FromUtf8(*environment);
  if (auto version = args.Option("--version")) driver.version = ParseNumber(*version, "--version");
  const std::string dir = args.Take("DIR");
  driver.name = FromUtf8(args.Take("NAME"));
  args.Finish();
  if (driver.name.empty()) throw UsageError("the driver name is empty");
  UseMachine(dir);
  if (!spooler::AddDriver(driver)) throw std::runtime_error("cannot write the spooler's state");
  return 0;
}

int AddPortCommand(Arguments& args) {
  const auto host = args.Option("--tcp-host");
  const auto community = args.Option("--snmp-community");
  const auto device_id = args.Option("--device-id");
  const auto monitor_address = args.Option("--monitor-address");
  const std::vector<std::string> replies = args.Options("--reply");
  const std::string dir = args.Take("DIR");
  spooler::Port port;
  port.name = FromUtf8(args.Take("NAME"));
  args.Finish();
  if (port.name.empty()) throw UsageError("the port name is empty");
  if (community && !host) throw UsageError("--snmp-community needs --tcp-host");
  if (host) {
    port.replies[u"GetConfigInfo"] =
        TcpConfigReply(port.name, FromUtf8(*host), FromUtf8(community.value_or("public")));
  }
  if (device_id) port.replies[u"DeviceID"] = spooler::TextBytes(FromUtf8(*device_id));
  // What the sample port-monitor client asks a port of the maker's monitor.
  if (monitor_address) {
    port.replies[u"QSBGetAddress"] = spooler::TextBytes(FromUtf8(*monitor_address));
  }
  for (const std::string& reply : replies) {
    const auto equals = reply.find('=');
    if (equals == 0 || equals == std::string::npos) {
      throw UsageError("--reply \"" + reply + "\" is not COMMAND=FILE");
    }
    port.replies[FromUtf8(reply.substr(0, equals))] = ReadWholeFile(reply.substr(equals + 1));
  }
  UseMachine(dir);
  if (!spooler::AddPort(port)) throw std::runtime_error("cannot write the spooler's state");
  return 0;
}

int AddPrinterCommand(Arguments& args) {
  spooler::Printer printer;
  const auto driver = args.Option("--driver");
  printer.port = FromUtf8(args.Option("--port").value_or("FILE:"));
  printer.server = FromUtf8(args.Option("--server").value_or(""));
  printer.share = FromUtf8(args.Option("--share").value_or(""));
  const auto attributes = args.Option("--attributes");
  const auto device_mode = args.Option("--device-mode-file");
  const std::string dir = args.Take("DIR");
  printer.name = FromUtf8(args.Take("NAME"));
  args.Finish();
  if (printer.name.empty()) throw UsageError("the printer name is empty");
  if (!driver || driver->empty()) throw UsageError("--driver is missing");
  printer.driver = FromUtf8(*driver);
  if (attributes) {
    printer.attributes = ParseNumber(*attributes, "--attributes");
  } else if (!printer.server.empty()) {
    printer.attributes = PRINTER_ATTRIBUTE_NETWORK;
  } else {
    printer.attributes =
        PRINTER_ATTRIBUTE_LOCAL | (printer.share.empty() ? 0 : PRINTER_ATTRIBUTE_SHARED);
  }
  if (device_mode) printer.device_mode = ReadWholeFile(*device_mode);
  UseMachine(dir);
  switch (spooler::AddPrinter(printer)) {
    case ERROR_SUCCESS:
      break;
    case ERROR_PRINTER_ALREADY_EXISTS:
      throw UsageError("a printer named \"" + ToUtf8(printer.name) + "\" exists already");
    default:
      throw std::runtime_error("cannot write the spooler's state");
  }
  if (!spooler::FindDriver(printer.driver)) {
    std::fprintf(stderr, "faxapi-machine add-printer: note: driver \"%s\" is not installed\n",
                 driver->c_str());
  }
  return 0;
}

int SetDataCommand(Arguments& args) {
  spooler::PrinterValue value;
  value.key = FromUtf8(args.Option("--key").value_or(ToUtf8(spooler::kDefaultKey)));
  const auto text = args.Option("--sz");
  const auto dword = args.Option("--dword");
  const auto binary_file = args.Option("--binary-file");
  const std::string dir = args.Take("DIR");
  const std::u16string printer_name = FromUtf8(args.Take("PRINTER"));
  value.name = FromUtf8(args.Take("NAME"));
  args.Finish();
  if (value.key.empty()) throw UsageError("--key is empty");
  if ((text ? 1 : 0) + (dword ? 1 : 0) + (binary_file ? 1 : 0) != 1) {
    throw UsageError("give exactly one of --sz, --dword and --binary-file");
  }
  if (text) {
    value.type = REG_SZ;
    value.bytes = spooler::TextBytes(FromUtf8(*text));
  } else if (dword) {
    value.type = REG_DWORD;
    value.bytes = spooler::DwordBytes(ParseNumber(*dword, "--dword"));
  } else {
    value.type = REG_BINARY;
    value.bytes = ReadWholeFile(*binary_file);
  }
  UseMachine(dir);
  const auto printer = spooler::FindPrinter(printer_name);
  if (!printer) throw UsageError("no printer named \"" + ToUtf8(printer_name) + "\"");
  if (spooler::SetPrinterValue(printer->name, value) != ERROR_SUCCESS) {
    throw std::runtime_error("cannot write the printer's data");
  }
  return 0;
}

}  // namespace faxapi_machine
