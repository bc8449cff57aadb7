// Where a job code of one driver and printer lives: the current user's store or the machine
// store shared by every user.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "core/callback_buffer.h"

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
  virtual bool TakePopupResult(const std::u16string& name) = 0;
  // The temporary value of the name, removed once read.
  virtual bool TakeTemporary(CallbackBuffer& output, const std::u16string& name) = 0;
};

// Opens a fresh store for every operation and keeps no values. A value found only in the machine
// store moves into the user's store, except for the system account. No operation throws.
class PersonalData : public PersonalDataIF {
 public:
  // Null when a pointer is null, a text is empty or memory is short. The translator is borrowed.
  static std::unique_ptr<PersonalData> Create(HMODULE configuration_module, ModuleLock* module_lock,
                                              JobCodeTranslator* translator,
                                              MetaDataOptions* options,
                                              const std::u16string& driver_name,
                                              const std::u16string& printer_directory,
                                              const std::u16string& printer_name);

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
  virtual bool SetCurrent(const CallbackBuffer& value, const std::u16string& name);
  virtual void DeleteCurrent();
  virtual void DeleteMachineCurrent();

  bool TakePopupResult(const std::u16string& name) override;
  bool TakeTemporary(CallbackBuffer& output, const std::u16string& name) override;

  PersonalData(HMODULE configuration_module, ModuleLock* module_lock, JobCodeTranslator* translator,
               MetaDataOptions* options, std::u16string driver_name,
               std::u16string printer_directory, std::u16string printer_name);

 private:
  // Null when the store cannot be made.
  std::unique_ptr<VeldaStorageIF> OpenStore(int kind) const;
  bool IsSystemAccount() const;

  HMODULE configuration_module_;
  ModuleLock* module_lock_;
  JobCodeTranslator* translator_;
  MetaDataOptions* options_;
  std::u16string driver_name_;
  std::u16string printer_directory_;
  std::u16string printer_name_;
};

}  // namespace faxapi
