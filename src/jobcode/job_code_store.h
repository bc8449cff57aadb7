// The job-code value store: the default and current job code of one driver and printer, named
// temporary values and pop-up results. Values are byte strings, encoded with the job-code
// translator's stored-value pair before they are written and decoded after they are read.
#pragma once

#include <memory>
#include <string>

#include "core/callback_buffer.h"
#include "core/platform.h"

namespace faxapi {

class JobCodeTranslator;
struct MetaDataOptions;
struct ModuleLock;

// Failed reads leave their output as it was. Registry and file failures are results; only an
// allocation failure leaves an operation, as an exception.
class VeldaStorageIF {
 public:
  virtual ~VeldaStorageIF() = default;
  virtual bool GetDefault(CallbackBuffer& output) = 0;
  virtual bool GetCurrent(CallbackBuffer& output) = 0;
  virtual bool GetTemporary(const WString& name, CallbackBuffer& output) = 0;
  virtual bool SetDefault(const CallbackBuffer& value) = 0;
  virtual bool SetCurrent(const CallbackBuffer& value) = 0;
  virtual bool SetTemporary(const WString& name, const CallbackBuffer& value) = 0;
  virtual void DeleteCurrent() = 0;
  virtual void DeleteTemporary(const WString& name) = 0;
  // True when no result of the name is stored.
  virtual bool GetPopupResult(const WString& name) = 0;
  virtual void SetPopupResult(const WString& name, bool flag) = 0;
  virtual void DeletePopupResult(const WString& name) = 0;
  // Removes the value of the name; only the machine store keeps values by name.
  virtual bool Delete(const WString& name) = 0;
  virtual void Reserved() {}
};

// Where a store keeps its values.
enum JobCodeStoreKind : int {
  kUserJobCodeStore = 0,     // the current user's registry
  kMachineJobCodeStore = 1,  // files in the driver's common folder, shared by all users
};

class VeldaStorageFactory {
 public:
  virtual ~VeldaStorageFactory() = default;

  // Null when a pointer is null, a text is empty, the kind is unknown or memory is short. The
  // store borrows the translator; the module handle, lock and options are only held.
  std::unique_ptr<VeldaStorageIF> Create(HMODULE configuration_module, ModuleLock* module_lock,
                                         JobCodeTranslator* translator, MetaDataOptions* options,
                                         const WString& driver_name,
                                         const WString& printer_directory,
                                         const WString& printer_name, int kind) const;
};

// The last source of the user store's current job code. It knows none.
class JobCodeValueFallback {
 public:
  virtual ~JobCodeValueFallback() = default;
  virtual bool GetCurrent(HMODULE configuration_module, ModuleLock* module_lock,
                          const WString& printer_name, CallbackBuffer& output);
};

}  // namespace faxapi
