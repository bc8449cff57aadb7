// The job-code settings: the second source of the value-source chain.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "core/platform.h"
#include "jobcode/data_if.h"

namespace faxapi {

class CapsDBIF;
class MetaDataIF;
class PrinterHandle;
class VeldaStorageIF;
struct ModuleLock;

// Answers for the job-code items from the capabilities database, exports them with the cached
// login credentials while user authentication is on, and saves the job code of the current
// settings into the user's job-code store. Every argument is borrowed and must outlive the
// object. No operation throws.
class JobCodeData : public DataIF {
 public:
  // The keys in the order they are visited.
  static const std::array<const WCHAR*, 10> kKeys;

  // Empty for a null argument or when the metadata has no capabilities database.
  static std::shared_ptr<DataIF> Create(HMODULE module, ModuleLock* module_lock,
                                        PrinterHandle* printer, VeldaStorageIF* store,
                                        MetaDataIF* metadata);

  JobCodeData(HMODULE module, ModuleLock* module_lock, PrinterHandle* printer,
              VeldaStorageIF* store, MetaDataIF* metadata);
  virtual ~JobCodeData();
  JobCodeData(const JobCodeData&) = delete;
  JobCodeData& operator=(const JobCodeData&) = delete;

  WString Export() override;
  // Builds the job-code blob of the current settings and merges it into the stored one: members
  // that both have take the new text (except the login credentials while user authentication
  // is on), the others stay as they were. True when the store took the result.
  bool SaveCurrent() override;
  // "documentserver_filename" is always the empty text.
  bool Get(const WString& key, WString& value) override;

 private:
  bool Init();

  HMODULE module_;
  ModuleLock* module_lock_;
  PrinterHandle* printer_;
  VeldaStorageIF* store_;
  MetaDataIF* metadata_;
  CapsDBIF* caps_db_ = nullptr;
};

}  // namespace faxapi
