// The extended model wording: wording documents of models that the metadata archive lacks,
// delivered as a package in the driver's common folder, condensed per model into the printer's
// data.
#pragma once

#include <json/value.h>

#include <string>

#include "core/platform.h"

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
  WString GetStoredVersion(const WCHAR* model);
  // Copies the package (the default one for null) over the local copy and builds the version
  // cache; without a package removes both and answers true.
  bool CheckPackage(const WCHAR* package_path);
  // Rewrites the model's stored wording from the local copy unless the stored one is current.
  bool Rebuild(const WCHAR* model);
  // The model's version in the version cache; empty when unknown, U+0001 after a failure.
  WString GetPackageVersion(const WCHAR* model);

  // Empty without a driver name.
  WString GetDefaultPackagePath() const;
  WString GetLocalPackagePath() const;
  WString GetVersionCachePath() const;
  // Model key -> version of every model folder of the local copy, stamped with its time.
  bool BuildVersionCache(const WString& local_copy);

  // At the first "@"; false without one.
  static bool SplitWordingId(const WString& id, WString& version, WString& model);
  static WString MakeWordingId(const WString& version, const WString& model);
  // The model name escaped and lowered, as the stored identifier holds it.
  static WString LowerModelName(const WString& model);
  // The lowered name JSON-escaped: the key of the version cache and of the stored wording.
  static WString ModelKey(const WString& model);

 private:
  ExtLangStorage(HMODULE module, ModuleLock* lock, PrinterHandle* printer)
      : module_(module), lock_(lock), printer_(printer) {}
  bool Init() { return true; }
  // The driver's common folder without a closing separator; empty without a driver name.
  WString CommonFolder() const;

  HMODULE module_;
  ModuleLock* lock_;
  PrinterHandle* printer_;
};

}  // namespace faxapi
