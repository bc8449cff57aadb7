#include "jobcode/job_code_store.h"

#include <string_view>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/locked_file.h"
#include "core/registry_helpers.h"
#include "core/security_descriptor.h"
#include "jobcode/job_code_translator.h"
#include "storage/storage_folders.h"

namespace faxapi {
namespace {

constexpr WCHAR kStoreKeyPrefix[] = WT("SOFTWARE\\TOLVA\\JOBCODEv2\\");
constexpr WCHAR kDefaultStem[] = WT("default_jobcode");
constexpr WCHAR kCurrentStem[] = WT("current_jobcode");
constexpr WCHAR kPrinterIconStem[] = WT("printer_icon_code");
constexpr WCHAR kTemporaryStem[] = WT("temporary_");
constexpr WCHAR kPopupResultStem[] = WT("popupresult_");
constexpr WCHAR kCommonFolder[] = WT("_common");
constexpr WCHAR kFileExtension[] = WT(".dat");

std::vector<std::uint8_t> BytesOf(const CallbackBuffer& buffer) {
  if (!buffer.data || buffer.size == 0) return {};
  return std::vector<std::uint8_t>(buffer.data, buffer.data + buffer.size);
}

// What every store holds.
struct StoreArguments {
  HMODULE configuration_module;
  ModuleLock* module_lock;
  JobCodeTranslator* translator;
  MetaDataOptions* options;
  WString driver_name;
  WString printer_directory;
  WString printer_name;
};

// The hive of the user the thread runs as for one operation, or the predefined current-user root
// when it cannot be opened.
class UserHive {
 public:
  UserHive() {
    if (RegOpenCurrentUser(KEY_ALL_ACCESS, &hive_) != ERROR_SUCCESS) hive_ = nullptr;
  }
  ~UserHive() {
    if (hive_) RegCloseKey(hive_);
  }
  UserHive(const UserHive&) = delete;
  UserHive& operator=(const UserHive&) = delete;

  HKEY get() const { return hive_ ? hive_ : HKEY_CURRENT_USER; }

 private:
  HKEY hive_ = nullptr;
};

// The user store: values in the current user's registry, every name but the per-printer key's
// closed by "::" and the printer name.
class JobCodeRegistryStore final : public VeldaStorageIF {
 public:
  explicit JobCodeRegistryStore(StoreArguments arguments)
      : arguments_(std::move(arguments)),
        store_key_(kStoreKeyPrefix + arguments_.driver_name),
        printer_key_(store_key_ + WT("\\") + arguments_.printer_directory) {}

  bool GetDefault(CallbackBuffer& output) override {
    const UserHive hive;
    return EncodedRead(hive, store_key_, Name(kDefaultStem), output);
  }

  bool GetCurrent(CallbackBuffer& output) override {
    const UserHive hive;
    WString icon;
    if (RegistryReadString(hive.get(), store_key_, Name(kPrinterIconStem), icon)) {
      // The current job code belongs to the printer directory that wrote it.
      return icon == arguments_.printer_directory &&
             EncodedRead(hive, store_key_, Name(kCurrentStem), output);
    }
    if (EncodedRead(hive, printer_key_, kCurrentStem, output)) return true;
    JobCodeValueFallback fallback;
    return fallback.GetCurrent(arguments_.configuration_module, arguments_.module_lock,
                               arguments_.printer_name, output);
  }

  bool GetTemporary(const WString& name, CallbackBuffer& output) override {
    const UserHive hive;
    return EncodedRead(hive, store_key_, Name(kTemporaryStem + name), output);
  }

  bool SetDefault(const CallbackBuffer& value) override {
    const UserHive hive;
    return EncodedWrite(hive, Name(kDefaultStem), value);
  }

  bool SetCurrent(const CallbackBuffer& value) override {
    const UserHive hive;
    return EncodedWrite(hive, Name(kCurrentStem), value) &&
           RegistryWriteString(hive.get(), store_key_, Name(kPrinterIconStem),
                               arguments_.printer_directory);
  }

  bool SetTemporary(const WString& name, const CallbackBuffer& value) override {
    const UserHive hive;
    return EncodedWrite(hive, Name(kTemporaryStem + name), value);
  }

  void DeleteCurrent() override {
    const UserHive hive;
    RegistryDeleteValue(hive.get(), store_key_, Name(kCurrentStem));
    RegistryDeleteValue(hive.get(), printer_key_, kCurrentStem);
    RegistryDeleteValue(hive.get(), store_key_, Name(kPrinterIconStem));
  }

  void DeleteTemporary(const WString& name) override {
    const UserHive hive;
    RegistryDeleteValue(hive.get(), store_key_, Name(kTemporaryStem + name));
  }

  bool GetPopupResult(const WString& name) override {
    const UserHive hive;
    DWORD result = 0;
    if (!RegistryReadDword(hive.get(), store_key_, Name(kPopupResultStem + name), &result)) {
      return true;
    }
    return result != 0;
  }

  void SetPopupResult(const WString& name, bool flag) override {
    const UserHive hive;
    RegistryWriteDword(hive.get(), store_key_, Name(kPopupResultStem + name), flag ? 1 : 0);
  }

  void DeletePopupResult(const WString& name) override {
    const UserHive hive;
    RegistryDeleteValue(hive.get(), store_key_, Name(kPopupResultStem + name));
  }

  bool Delete(const WString&) override { return false; }

 private:
  WString Name(WStringView stem) const {
    WString name(stem);
    name += WT("::");
    name += arguments_.printer_name;
    return name;
  }

  // A REG_BINARY value decoded; an unreadable value leaves the output as it was.
  bool EncodedRead(const UserHive& hive, const WString& key, const WString& name,
                   CallbackBuffer& output) const {
    if (!arguments_.translator) return false;
    std::vector<std::uint8_t> stored;
    if (!RegistryReadBinary(hive.get(), key, name, stored)) return false;
    output = arguments_.translator->DecodeStoredValue(CallbackBuffer(stored));
    return true;
  }

  // The value encoded and written as REG_BINARY; nothing is written when the encoding is empty.
  bool EncodedWrite(const UserHive& hive, const WString& name, const CallbackBuffer& value) const {
    if (!arguments_.translator) return false;
    const CallbackBuffer encoded = arguments_.translator->EncodeStoredValue(value);
    if (!encoded.data || encoded.size == 0) return false;
    return RegistryWriteBinary(hive.get(), store_key_, name, encoded.data, encoded.size);
  }

  StoreArguments arguments_;
  WString store_key_;
  WString printer_key_;
};

// A name that stays one file inside the folder: no separator, drive mark or wildcard, and not a
// name of full stops only.
bool IsPlainFileName(WStringView name) {
  if (name.empty() || name.find_first_of(WT("\\/:*?")) != WStringView::npos) return false;
  return name.find_first_not_of(WT('.')) != WStringView::npos;
}

// The machine store: the default and current job code as files of the driver's common folder,
// each holding the encoded bytes and nothing else. Every user can write into that folder, so a
// file is read only when its owner is trusted (the local system account, the administrators or
// the user itself), and the store's own files are writable by nobody else.
class JobCodeFileStore final : public VeldaStorageIF {
 public:
  explicit JobCodeFileStore(StoreArguments arguments) : arguments_(std::move(arguments)) {}

  bool GetDefault(CallbackBuffer& output) override { return Load(kDefaultStem, output); }
  bool GetCurrent(CallbackBuffer& output) override { return Load(kCurrentStem, output); }
  bool GetTemporary(const WString&, CallbackBuffer&) override { return false; }
  bool SetDefault(const CallbackBuffer& value) override { return Save(kDefaultStem, value); }
  bool SetCurrent(const CallbackBuffer& value) override { return Save(kCurrentStem, value); }
  bool SetTemporary(const WString&, const CallbackBuffer&) override { return false; }
  void DeleteCurrent() override {}
  void DeleteTemporary(const WString&) override {}
  bool GetPopupResult(const WString&) override { return true; }
  void SetPopupResult(const WString&, bool) override {}
  void DeletePopupResult(const WString&) override {}

  bool Delete(const WString& name) override {
    WString path;
    return FilePath(name, path) && LockedDeleteFile(path);
  }

 private:
  // The folder is worked out once; false while the common folder is unknown.
  bool FilePath(WStringView name, WString& path) {
    if (!IsPlainFileName(name)) return false;
    if (folder_.empty()) {
      WString folder = MakeStorageFolderPath(arguments_.driver_name, kCommonFolder, true);
      // Without the common application-data folder the path starts at the separator.
      if (folder.empty() || folder.front() == WT('\\')) return false;
      folder_ = std::move(folder);
    }
    path = folder_;
    path += name;
    path += kFileExtension;
    return true;
  }

  // A value whose encoding fails is not written: the stored value stays. An empty value is
  // written as an empty file.
  bool Save(WStringView name, const CallbackBuffer& value) {
    WString path;
    if (!arguments_.translator || !FilePath(name, path)) return false;
    const CallbackBuffer encoded = arguments_.translator->EncodeStoredValue(value);
    const std::vector<std::uint8_t> bytes = BytesOf(encoded);
    if (bytes.empty() && value.size != 0) return false;
    const SecurityDescriptorPtr descriptor = BuildFileDescriptor(true);
    return descriptor && LockedWriteFile(path, bytes, descriptor.get());
  }

  bool Load(WStringView name, CallbackBuffer& output) {
    WString path;
    if (!arguments_.translator || !FilePath(name, path) || !LockedFileExists(path)) return false;
    std::vector<std::uint8_t> stored;
    if (!LockedReadTrustedFile(path, stored)) return false;
    output = arguments_.translator->DecodeStoredValue(CallbackBuffer(stored));
    return true;
  }

  StoreArguments arguments_;
  WString folder_;
};

}  // namespace

std::unique_ptr<VeldaStorageIF> VeldaStorageFactory::Create(
    HMODULE configuration_module, ModuleLock* module_lock, JobCodeTranslator* translator,
    MetaDataOptions* options, const WString& driver_name, const WString& printer_directory,
    const WString& printer_name, int kind) const {
  if (!configuration_module || !module_lock || !translator || !options || driver_name.empty() ||
      printer_directory.empty() || printer_name.empty()) {
    return nullptr;
  }
  try {
    StoreArguments arguments{configuration_module, module_lock,       translator,  options,
                             driver_name,          printer_directory, printer_name};
    constexpr char kText[] = "Bad Allocation : VeldaStorageIF.";
    switch (kind) {
      case kUserJobCodeStore:
        return std::unique_ptr<VeldaStorageIF>(
            NewOrThrow<JobCodeRegistryStore>(kText, std::move(arguments)));
      case kMachineJobCodeStore:
        return std::unique_ptr<VeldaStorageIF>(
            NewOrThrow<JobCodeFileStore>(kText, std::move(arguments)));
      default:
        return nullptr;
    }
  } catch (...) {
    return nullptr;
  }
}

bool JobCodeValueFallback::GetCurrent(HMODULE, ModuleLock*, const WString&, CallbackBuffer&) {
  return false;
}

}  // namespace faxapi
