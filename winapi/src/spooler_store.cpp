#include "spooler_store.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "machine.h"

namespace winapi_internal::spooler {
namespace {
namespace fs = std::filesystem;

fs::path SpoolerFolder() { return MachineFolder() / "spooler"; }
std::string DriversFile() { return MachineFile("spooler/drivers.json"); }
std::string PortsFile() { return MachineFile("spooler/ports.json"); }

std::string PrinterFileName(std::u16string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string file;
  for (const char c : ToUtf8(UpperName(name))) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') || byte == '.' ||
        byte == '_' || byte == '-') {
      file += c;
    } else {
      file += '%';
      file += kHex[byte >> 4];
      file += kHex[byte & 0xF];
    }
  }
  // Long names keep a prefix and a hash of the whole, within the file-name limit; the file's
  // "name" tells which printer it holds.
  constexpr std::size_t kLongest = 180;
  if (file.size() > kLongest) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char c : file) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    std::string suffix = "~";
    for (int shift = 60; shift >= 0; shift -= 4) suffix += kHex[(hash >> shift) & 0xF];
    file = file.substr(0, kLongest - suffix.size()) + suffix;
  }
  return MachineFile("spooler/printers/" + file + ".json");
}

// The file of the printer; the last one asked for is kept, as the data calls ask for one printer
// many times over.
std::string PrinterFile(std::u16string_view name) {
  struct Kept {
    std::mutex mutex;
    std::string folder;
    std::u16string printer;
    std::string file;
  };
  static auto* const kept = new Kept;  // used by static destructors of other libraries
  const std::lock_guard lock(kept->mutex);
  if (kept->file.empty() || kept->printer != name || !MachineFolderIs(kept->folder)) {
    kept->folder = MachineFolderText();
    kept->file = PrinterFileName(name);
    kept->printer = name;
  }
  return kept->file;
}

std::string ToHex(const Bytes& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0xF];
  }
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Bytes FromHex(const std::string& text) {
  Bytes bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) break;
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return bytes;
}

std::u16string Text(const Json::Value& value, const char* member) {
  const Json::Value& text = value[member];
  return text.isString() ? FromUtf8(text.asString()) : std::u16string();
}

// Whether a UTF-8 name equals a wide one without case, as NamesEqual compares them.
bool Utf8NameEquals(std::string_view utf8, std::u16string_view name) {
  const auto upper = [](char16_t c) -> char16_t {
    return (c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ? c - 0x20 : c;
  };
  std::size_t at = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {  // the common case, decoded as FromUtf8 does
      if (at >= name.size() || upper(b) != upper(name[at])) return false;
      ++at;
      ++i;
      continue;
    }
    const std::size_t extra = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    const std::size_t end = std::min(utf8.size(), i + 1 + extra);
    const std::u16string units = FromUtf8(utf8.substr(i, end - i));
    for (const char16_t unit : units) {
      if (at >= name.size() || upper(unit) != upper(name[at])) return false;
      ++at;
    }
    i = end;
  }
  return at == name.size();
}

// Whether the object's "name" equals name without case (a missing name reads as empty).
bool HoldsName(const Json::Value& object, std::u16string_view name) {
  static constexpr std::string_view kName = "name";
  const Json::Value* text = object.find(kName.data(), kName.data() + kName.size());
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!text || !text->isString() || !text->getString(&begin, &end)) return name.empty();
  return Utf8NameEquals(std::string_view(begin, static_cast<std::size_t>(end - begin)), name);
}

// The member of object whose name equals name without case, exact case first.
std::optional<std::string> FindMember(const Json::Value& object, std::u16string_view name) {
  if (!object.isObject()) return std::nullopt;
  std::string exact = ToUtf8(name);
  if (object.find(exact.data(), exact.data() + exact.size())) return exact;
  for (auto it = object.begin(); it != object.end(); ++it) {
    const char* end = nullptr;
    const char* begin = it.memberName(&end);
    if (Utf8NameEquals(std::string_view(begin, static_cast<std::size_t>(end - begin)), name)) {
      return it.name();
    }
  }
  return std::nullopt;
}

// The member's name to write: the existing one's when there is one, so its case is kept.
std::string MemberName(const Json::Value& object, std::u16string_view name) {
  return FindMember(object, name).value_or(ToUtf8(name));
}

Json::Value PrinterJson(const Printer& printer) {
  Json::Value value(Json::objectValue);
  value["name"] = ToUtf8(printer.name);
  value["server"] = ToUtf8(printer.server);
  value["share"] = ToUtf8(printer.share);
  value["port"] = ToUtf8(printer.port);
  value["driver"] = ToUtf8(printer.driver);
  value["attributes"] = printer.attributes;
  value["device_mode"] = ToHex(printer.device_mode);
  value["data"] = Json::Value(Json::objectValue);
  return value;
}

std::optional<Printer> PrinterFromJson(const Json::Value& value) {
  if (!value.isObject() || !value["name"].isString()) return std::nullopt;
  Printer printer;
  printer.name = Text(value, "name");
  printer.server = Text(value, "server");
  printer.share = Text(value, "share");
  printer.port = Text(value, "port");
  printer.driver = Text(value, "driver");
  printer.attributes = value["attributes"].isUInt() ? value["attributes"].asUInt() : 0;
  printer.device_mode = FromHex(value["device_mode"].asString());
  return printer;
}

Json::Value DriverJson(const Driver& driver) {
  Json::Value value(Json::objectValue);
  value["name"] = ToUtf8(driver.name);
  value["environment"] = ToUtf8(driver.environment);
  value["version"] = driver.version;
  value["driver_path"] = ToUtf8(driver.driver_path);
  value["data_file"] = ToUtf8(driver.data_file);
  value["config_file"] = ToUtf8(driver.config_file);
  return value;
}

Driver DriverFromJson(const Json::Value& value) {
  Driver driver;
  driver.name = Text(value, "name");
  driver.environment = Text(value, "environment");
  driver.version = value["version"].isUInt() ? value["version"].asUInt() : 0;
  driver.driver_path = Text(value, "driver_path");
  driver.data_file = Text(value, "data_file");
  driver.config_file = Text(value, "config_file");
  return driver;
}

Json::Value PortJson(const Port& port) {
  Json::Value value(Json::objectValue);
  value["name"] = ToUtf8(port.name);
  Json::Value& replies = value["replies"] = Json::Value(Json::objectValue);
  for (const auto& [command, reply] : port.replies) replies[ToUtf8(command)] = ToHex(reply);
  return value;
}

Port PortFromJson(const Json::Value& value) {
  Port port;
  port.name = Text(value, "name");
  const Json::Value& replies = value["replies"];
  if (replies.isObject()) {
    for (auto it = replies.begin(); it != replies.end(); ++it) {
      port.replies[FromUtf8(it.name())] = FromHex(it->asString());
    }
  }
  return port;
}

// Adds or replaces the entry named name in the object stored in file.
bool PutEntry(const fs::path& file, std::u16string_view name, const Json::Value& entry) {
  return UpdateJsonFile(file, [&](Json::Value& root) {
    if (!root.isObject()) root = Json::Value(Json::objectValue);
    if (const auto old = FindMember(root, name)) root.removeMember(*old);
    root[ToUtf8(name)] = entry;
  });
}

// The entry named name in the object stored in file, made into a record by convert.
template <typename Convert>
auto FindEntry(const fs::path& file, std::u16string_view name, Convert convert)
    -> std::optional<decltype(convert(Json::Value()))> {
  const auto root = ReadJsonFileShared(file.string());
  if (!root) return std::nullopt;
  const auto found = FindMember(*root, name);
  if (!found) return std::nullopt;
  return convert((*root)[*found]);
}

template <typename Record, typename Convert>
std::vector<Record> ListEntries(const fs::path& file, Convert convert) {
  const Json::Value root = ReadJsonFile(file);
  std::vector<Record> records;
  if (root.isObject()) {
    for (auto it = root.begin(); it != root.end(); ++it) records.push_back(convert(*it));
  }
  std::sort(records.begin(), records.end(),
            [](const Record& a, const Record& b) { return UpperName(a.name) < UpperName(b.name); });
  return records;
}

}  // namespace

DWORD AddPrinter(const Printer& printer) {
  if (printer.name.empty()) return ERROR_INVALID_PRINTER_NAME;
  bool exists = false;
  const bool written = UpdateJsonFileIf(PrinterFile(printer.name), [&](Json::Value& root) {
    exists = root.isObject() && root["name"].isString();
    if (exists) return false;
    root = PrinterJson(printer);
    return true;
  });
  if (exists) return ERROR_PRINTER_ALREADY_EXISTS;
  return written ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

std::optional<Printer> FindPrinter(std::u16string_view name) {
  if (name.empty()) return std::nullopt;
  const auto document = ReadJsonFileShared(PrinterFile(name));
  if (auto printer = document ? PrinterFromJson(*document) : std::nullopt) {
    if (NamesEqual(printer->name, name)) return printer;
  }
  for (Printer& printer : ListPrinters()) {
    if (!printer.server.empty() && !printer.share.empty() &&
        NamesEqual(printer.server + u"\\" + printer.share, name)) {
      return std::move(printer);
    }
  }
  return std::nullopt;
}

std::vector<Printer> ListPrinters() {
  std::vector<Printer> printers;
  std::error_code error;
  for (fs::directory_iterator it(SpoolerFolder() / "printers", error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().extension() != ".json") continue;
    if (auto printer = PrinterFromJson(ReadJsonFile(it->path()))) {
      printers.push_back(std::move(*printer));
    }
  }
  std::sort(printers.begin(), printers.end(), [](const Printer& a, const Printer& b) {
    return UpperName(a.name) < UpperName(b.name);
  });
  return printers;
}

bool AddDriver(const Driver& driver) {
  return !driver.name.empty() && PutEntry(DriversFile(), driver.name, DriverJson(driver));
}

std::optional<Driver> FindDriver(std::u16string_view name) {
  return FindEntry(DriversFile(), name, DriverFromJson);
}

std::vector<Driver> ListDrivers() { return ListEntries<Driver>(DriversFile(), DriverFromJson); }

bool AddPort(const Port& port) {
  return !port.name.empty() && PutEntry(PortsFile(), port.name, PortJson(port));
}

std::optional<Port> FindPort(std::u16string_view name) {
  return FindEntry(PortsFile(), name, PortFromJson);
}

std::vector<Port> ListPorts() { return ListEntries<Port>(PortsFile(), PortFromJson); }

DWORD SetPrinterValue(std::u16string_view printer, const PrinterValue& value) {
  bool found = false;
  const bool written = UpdateJsonFileIf(PrinterFile(printer), [&](Json::Value& root) {
    found = root.isObject() && NamesEqual(Text(root, "name"), printer);
    if (!found) return false;
    Json::Value& data = root["data"];
    if (!data.isObject()) data = Json::Value(Json::objectValue);
    Json::Value& key = data[MemberName(data, value.key)];
    if (!key.isObject()) key = Json::Value(Json::objectValue);
    Json::Value& entry = key[MemberName(key, value.name)];
    entry = Json::Value(Json::objectValue);
    entry["type"] = value.type;
    entry["bytes"] = ToHex(value.bytes);
    return true;
  });
  if (!found) return ERROR_INVALID_PRINTER_NAME;
  return written ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

namespace {

// A value as a document of the printer gives it: the answer and the value.
struct Answer {
  DWORD error = ERROR_FILE_NOT_FOUND;
  std::shared_ptr<const PrinterValue> value;  // with ERROR_SUCCESS
};

Answer LookUpValue(const Json::Value& root, std::u16string_view printer, std::u16string_view key,
                   std::u16string_view name) {
  Answer answer;
  if (!root.isObject() || !HoldsName(root, printer)) {
    answer.error = ERROR_INVALID_PRINTER_NAME;
    return answer;
  }
  const Json::Value& data = root["data"];
  const auto key_name = FindMember(data, key);
  if (!key_name) return answer;
  const Json::Value& values = data[*key_name];
  const auto value_name = FindMember(values, name);
  if (!value_name) return answer;
  const Json::Value& entry = values[*value_name];
  auto value = std::make_shared<PrinterValue>();
  value->key = FromUtf8(*key_name);
  value->name = FromUtf8(*value_name);
  value->type = entry["type"].isUInt() ? entry["type"].asUInt() : REG_NONE;
  value->bytes = FromHex(entry["bytes"].asString());
  answer.error = ERROR_SUCCESS;
  answer.value = std::move(value);
  return answer;
}

}  // namespace

DWORD GetPrinterValue(std::u16string_view printer, std::u16string_view key,
                      std::u16string_view name, PrinterValue& value) {
  std::shared_ptr<const PrinterValue> shared;
  const DWORD error = GetPrinterValue(printer, key, name, shared);
  if (error == ERROR_SUCCESS) value = *shared;
  return error;
}

DWORD GetPrinterValue(std::u16string_view printer, std::u16string_view key,
                      std::u16string_view name, std::shared_ptr<const PrinterValue>& value) {
  const auto document = ReadJsonFileShared(PrinterFile(printer));
  if (!document) return ERROR_INVALID_PRINTER_NAME;
  // The answers that the document gave, kept while it is the file's document: a document does
  // not change, so neither do they.
  struct Kept {
    std::mutex mutex;
    std::shared_ptr<const Json::Value> document;
    std::unordered_map<std::u16string, Answer> answers;  // by printer, key and name
  };
  static auto* const kept = new Kept;  // used by static destructors of other libraries
  thread_local std::u16string kept_question;  // its memory kept for the next questions
  std::u16string& question = kept_question;
  question.clear();
  question.append(printer).append(1, u'\0').append(key).append(1, u'\0').append(name);
  {
    const std::lock_guard lock(kept->mutex);
    if (kept->document == document) {
      if (const auto found = kept->answers.find(question); found != kept->answers.end()) {
        if (found->second.error == ERROR_SUCCESS) value = found->second.value;
        return found->second.error;
      }
    }
  }
  Answer answer = LookUpValue(*document, printer, key, name);
  if (answer.error == ERROR_SUCCESS) value = answer.value;
  const DWORD error = answer.error;
  const std::lock_guard lock(kept->mutex);
  if (kept->document != document || kept->answers.size() >= 256) {
    kept->document = document;
    kept->answers.clear();
  }
  kept->answers.insert_or_assign(question, std::move(answer));
  return error;
}

DWORD DeletePrinterValue(std::u16string_view printer, std::u16string_view key,
                         std::u16string_view name) {
  DWORD result = ERROR_INVALID_PRINTER_NAME;
  const bool written = UpdateJsonFileIf(PrinterFile(printer), [&](Json::Value& root) {
    if (!root.isObject() || !NamesEqual(Text(root, "name"), printer)) return false;
    result = ERROR_FILE_NOT_FOUND;
    Json::Value& data = root["data"];
    const auto key_name = FindMember(data, key);
    if (!key_name) return false;
    Json::Value& values = data[*key_name];
    const auto value_name = FindMember(values, name);
    if (!value_name) return false;
    values.removeMember(*value_name);
    result = ERROR_SUCCESS;
    return true;
  });
  if (result == ERROR_SUCCESS && !written) return ERROR_WRITE_FAULT;
  return result;
}

std::vector<PrinterValue> ListPrinterValues(std::u16string_view printer) {
  std::vector<PrinterValue> values;
  const Json::Value root = ReadJsonFile(PrinterFile(printer));
  if (!root.isObject() || !NamesEqual(Text(root, "name"), printer)) return values;
  const Json::Value& data = root["data"];
  if (!data.isObject()) return values;
  for (auto key = data.begin(); key != data.end(); ++key) {
    if (!key->isObject()) continue;
    for (auto entry = key->begin(); entry != key->end(); ++entry) {
      PrinterValue value;
      value.key = FromUtf8(key.name());
      value.name = FromUtf8(entry.name());
      value.type = (*entry)["type"].isUInt() ? (*entry)["type"].asUInt() : REG_NONE;
      value.bytes = FromHex((*entry)["bytes"].asString());
      values.push_back(std::move(value));
    }
  }
  return values;
}

Bytes TextBytes(std::u16string_view text) {
  Bytes bytes;
  bytes.reserve((text.size() + 1) * 2);
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

Bytes DwordBytes(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

}  // namespace winapi_internal::spooler
