// Where a job code of one driver and printer lives: the current user's store or the machine
// store shared by every user.
#pragma once

#include <memory>
#include <string>

#include "core/callback_buffer.h"
#include "core/platform.h"

namespace faxapi {

class JobCodeTranslator;
class VeldaStorageIF;
struct MetaDataOptions;
struct ModuleLock;

// What the settings dialog asks. Deleting through it deletes the whole object.
class PersonalDataIF {
 public:
  virtual ~PersonalDataIF() = default;
  virtual bool GetCurrent(CallbackBuffer& output) = 0;
  // The pop-up result of the name, removed once read; true when none was stored.
  virtual bool TakePopupResult(const WString& name) = 0;
  // The temporary value of the name, removed once read.
  virtual bool TakeTemporary(CallbackBuffer& output, const WString& name) = 0;
};

// Opens a fresh store for every operation and keeps no values. A value found only in the machine
// store moves into the user's store, except for the system account. No operation throws.
class PersonalData : public PersonalDataIF {
 public:
  // Null when a pointer is null, a text is empty or memory is short. The translator is borrowed.
  static std::unique_ptr<PersonalData> Create(HMODULE configuration_module, ModuleLock* module_lock,
                                              JobCodeTranslator* translator,
                                              MetaDataOptions* options, const WString& driver_name,
                                              const WString& printer_directory,
                                              const WString& printer_name);

  // The machine default while there is one (copied into the user's store, and the machine's
  // factory job code then removed), else the user's.
  virtual bool GetDefault(CallbackBuffer& output);
  // The user's, else the machine's, which then moves into the user's store unless the account
  // is the system account or the printer is a "\\CSR|" connection.
  bool GetCurrent(CallbackBuffer& output) override;
  // The system account's default goes to the machine store, any other account's to its own.
  virtual bool SetDefault(const CallbackBuffer& value);
  // A name makes it the user's temporary value of that name. Without one it is the current job
  // code: the user's when the options have the flag 4 and the account is not the system account,
  // else the machine's.
  virtual bool SetCurrent(const CallbackBuffer& value, const WString& name);
  virtual void DeleteCurrent();
  virtual void DeleteMachineCurrent();

  bool TakePopupResult(const WString& name) override;
  bool TakeTemporary(CallbackBuffer& output, const WString& name) override;

  PersonalData(HMODULE configuration_module, ModuleLock* module_lock, JobCodeTranslator* translator,
               MetaDataOptions* options, WString driver_name, WString printer_directory,
               WString printer_name);

 private:
  // Null when the store cannot be made.
  std::unique_ptr<VeldaStorageIF> OpenStore(int kind) const;

  HMODULE configuration_module_;
  ModuleLock* module_lock_;
  JobCodeTranslator* translator_;
  MetaDataOptions* options_;
  WString driver_name_;
  WString printer_directory_;
  WString printer_name_;
};

}  // namespace faxapi
