// The extended model wording: wording documents of models that the metadata archive lacks,
// delivered as a package in the driver's common folder, condensed per model into the printer's
// data.
#pragma once

#include <json/value.h>
#include <windows.h>

#include <string>

namespace faxapi {

class PrinterHandle;
struct ModuleLock;

// Holds only its borrowed module, lock and printer; the state lives in files and printer data.
class ExtLangStorage {
 public:
  // Null when memory is short.
  static ExtLangStorage* Create(HMODULE module, ModuleLock* lock, PrinterHandle* printer);

  virtual ~ExtLangStorage() = default;
  ExtLangStorage(const ExtLangStorage&) = delete;
  ExtLangStorage& operator=(const ExtLangStorage&) = delete;

  // The stored wording of the language (in lower case) when it belongs to the model; false
  // otherwise and on any failure.
  bool GetModelWording(const WCHAR* escaped_model, const WCHAR* language, Json::Value& out);
  // The version part of "ExtModelWordingID" when its model part is this model's; else empty.
  // Allocation failures pass.
  std::u16string GetStoredVersion(const WCHAR* model);
  // Copies the package (the default one for null) over the local copy and builds the version
  // cache; without a package removes both and answers true.
  bool CheckPackage(const WCHAR* package_path);
  // Rewrites the model's stored wording from the local copy unless the stored one is current.
  bool Rebuild(const WCHAR* model);
  // The model's version in the version cache; empty when unknown, U+0001 after a failure.
  std::u16string GetPackageVersion(const WCHAR* model);

  // Empty without a driver name.
  std::u16string GetDefaultPackagePath() const;
  std::u16string GetLocalPackagePath() const;
  std::u16string GetVersionCachePath() const;
  // Model key -> version of every model folder of the local copy, stamped with its time.
  bool BuildVersionCache(const std::u16string& local_copy);

  // At the first "@"; false without one.
  static bool SplitWordingId(const std::u16string& id, std::u16string& version,
                             std::u16string& model);
  static std::u16string MakeWordingId(const std::u16string& version, const std::u16string& model);
  // The model name escaped and lowered, as the stored identifier holds it.
  static std::u16string LowerModelName(const std::u16string& model);
  // The lowered name JSON-escaped: the key of the version cache and of the stored wording.
  static std::u16string ModelKey(const std::u16string& model);

 private:
  ExtLangStorage(HMODULE module, ModuleLock* lock, PrinterHandle* printer)
      : module_(module), lock_(lock), printer_(printer) {}
  bool Init() { return true; }
  // The driver's common folder without a closing separator; empty without a driver name.
  std::u16string CommonFolder() const;

  HMODULE module_;
  ModuleLock* lock_;
  PrinterHandle* printer_;
};

}  // namespace faxapi
