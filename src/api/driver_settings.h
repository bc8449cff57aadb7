// The session's door to the printer driver's settings items.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/callback_buffer.h"
#include "core/module_lock.h"
#include "core/platform.h"

namespace faxapi {

class CapsDBDll;
class CapsDBIF;
class DriverModule;
class MetaDataIF;
class PrinterHandle;
struct MetaDataOptions;

// Loads a compressed settings text (4-byte length and zlib stream, UTF-8 up to its first zero
// byte) into the database's items. False when it does not decompress; a text that inflates to
// nothing, or no database, changes nothing. The items named in kept are left as they are: they
// are taken out of the text first, and a text that is no JSON object then loads nothing.
bool ImportCompressedSettings(CapsDBIF* database, const void* data, std::size_t size,
                              const std::set<WString>& kept = {});

// The stored device settings decoded with the job-code translator's stored-value pair: a
// compressed settings text, or an empty buffer when they do not decode. FaxAPIError 11 when no
// translator can be made.
CallbackBuffer DecodeStoredDeviceSettings(HMODULE configuration_module,
                                          const CallbackBuffer& stored);

// The settings items of the capabilities database, reached through the metadata accessor, which
// is made (with its options and the binding) by the first operation. Every operation lets a
// FaxAPIError pass and turns any other exception into FaxAPIError 19, memory running short in
// EnsureMetaData, ShowUI and LoadDeviceSettings into 11. The accessor keeps no values of its own.
class DriverSettings {
 public:
  // SetValue's source: the given value, or the value that applies anyway (the value sources).
  static constexpr int kGivenValue = 0;
  static constexpr int kValueFromSources = 1;

  // Null when any of the three is missing; FaxAPIError 11 when memory is short. Makes nothing
  // else yet. The lock and the printer are borrowed.
  static DriverSettings* Create(std::shared_ptr<DriverModule> driver_module,
                                ModuleLock* module_lock, PrinterHandle* printer);

  // Deletes the metadata accessor, then the binding, then lets go of the options and the module.
  virtual ~DriverSettings();
  DriverSettings(const DriverSettings&) = delete;
  DriverSettings& operator=(const DriverSettings&) = delete;

  // Sets the item; false, setting nothing, without a database. FaxAPIError 0 for an empty key or
  // a refused value, 1 when no source knows the key.
  virtual bool SetValue(const WString& key, const WString& value, int source);
  // The flat settings text of every item with a current value, in UTF-8; FaxAPIError 18 when
  // there are no items.
  virtual bool Export(std::string& text);
  // The fax settings dialog of the user-interface plug-ins; FaxAPIError 17 without their facade.
  virtual bool ShowUI(bool& confirmed);
  // Resets every item and forgets the items kept from imports; FaxAPIError 18 when there are
  // none.
  virtual bool ResetAll();
  // Loads the printer's stored device settings ("Device_Settings") into the items again, except
  // the items kept from imports; false when there is nothing that decodes and decompresses.
  virtual bool LoadDeviceSettings();
  // The item's current value; false for an empty key, no database or no value.
  virtual bool GetValue(const WString& key, WString& value);
  // The current wording language; FaxAPIError 1 without a wording store.
  virtual bool GetLanguage(WString& language);
  // Whether the database knows the item; false for an empty key or no database.
  virtual bool Exists(const WString& key);

  // Makes the options, the binding and the metadata accessor where they are missing; true, or
  // FaxAPIError 11.
  bool EnsureMetaData();

  // Items whose values the client set through the session: the stored device settings, loaded
  // again later, no longer change them.
  void KeepFromImports(const std::vector<WString>& keys);

 protected:
  DriverSettings(std::shared_ptr<DriverModule> driver_module, ModuleLock* module_lock,
                 PrinterHandle* printer);

  // The binding of the driver's capabilities module and the metadata accessor over it, or null;
  // tests put stand-ins here.
  virtual CapsDBDll* MakeBinding(HMODULE configuration_module);
  virtual MetaDataIF* MakeMetaData(HMODULE configuration_module, MetaDataOptions* options,
                                   CapsDBDll* binding);

 private:
  HMODULE ConfigModule() const;
  // The capabilities database of the metadata accessor, or null.
  CapsDBIF* Database() const;

  std::shared_ptr<DriverModule> driver_module_;
  ModuleLock* module_lock_;
  PrinterHandle* printer_;
  std::shared_ptr<MetaDataOptions> options_;
  std::unique_ptr<MetaDataIF> metadata_;
  std::unique_ptr<CapsDBDll> binding_;
  std::set<WString> kept_from_imports_;
};

}  // namespace faxapi
