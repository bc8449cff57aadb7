// The current user's own choices for the settings items kept in the per-user document
// "gui\config\localdata.json", with defaults where nothing is stored. No operation throws.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>

#include "core/platform.h"
#include "jobcode/data_if.h"

namespace faxapi {

class CapsDBIF;
class LangDB;
class LocalStorage;
class MetaDataIF;
class PrinterHandle;
struct ModuleLock;

class LocalData : public DataIF {
 public:
  // The keys in the order they are visited.
  static const std::array<const WCHAR*, 39> kKeys;

  // Empty for a null argument, when the capabilities database, the wording store, the printer's
  // driver or directory name or the metadata archive is missing, or when the store cannot be
  // made. Every argument is borrowed and must outlive the object.
  static std::shared_ptr<DataIF> Create(HMODULE module, ModuleLock* module_lock,
                                        PrinterHandle* printer, MetaDataIF* metadata);

  LocalData(HMODULE module, ModuleLock* module_lock, PrinterHandle* printer, MetaDataIF* metadata);

  // The Get answer of every key of the list.
  WString Export() override;
  // The capabilities database's values of the keys (no defaults) as the whole document.
  bool SaveCurrent() override;
  // The stored value when it is not empty, else the default.
  bool Get(const WString& key, WString& value) override;
  virtual ~LocalData();
  // Any non-empty key; on a successful write the stored values become the kept copy.
  virtual bool Set(const WString& key, const WString& value);

 private:
  bool Init();
  // The stored values of the keys, kept after the first read that finds the document; empty
  // when there is no document.
  std::map<WString, WString> LoadDocument();
  bool GetDefault(const WString& key, WString& value);
  // The database's current value of a key of the list.
  bool GetDriverValue(const WString& key, WString& value);
  // The list value (";"-separated) of the database, or the built-in list of file_names under
  // folder, "\", the link folder name and subfolder; empty (and true) without a database value.
  WString DefaultList(const WString& key, const WString& folder, const WString& subfolder,
                      std::initializer_list<const WCHAR*> file_names);
  WString LinkFolderName();
  bool WriteDocument(const std::map<WString, WString>& values);

  HMODULE module_;
  ModuleLock* module_lock_;
  PrinterHandle* printer_;
  MetaDataIF* metadata_;
  CapsDBIF* caps_db_ = nullptr;
  LangDB* lang_db_ = nullptr;
  std::shared_ptr<LocalStorage> storage_;
  std::map<WString, WString> document_;
};

}  // namespace faxapi
