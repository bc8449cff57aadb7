// What the settings dialog's plug-ins receive with event 402: the session's metadata accessor
// and the job-code translator of the call. Plug-ins call it through its virtual operations, whose
// order and signatures are kept.
#pragma once

#include "core/module_interface.h"

namespace faxapi {

class JobCodeTranslator;
class MetaDataIF;

class FaxUIParameterIF : public ModuleInterface {
 public:
  virtual MetaDataIF* GetMetaData() = 0;
  virtual JobCodeTranslator* GetTranslator() = 0;
  virtual void* GetExtra1() = 0;
  virtual void* GetExtra2() = 0;
  virtual void* GetExtra3() = 0;
  virtual void SetStoredValue(void* value) = 0;
  virtual void* GetStoredValue() = 0;
};

// Lives for one dialog call; the accessor and the translator stay with their owners.
class FaxUIParameter final : public ModuleObject<FaxUIParameterIF, FaxUIParameter> {
 public:
  FaxUIParameter(MetaDataIF* metadata, JobCodeTranslator* translator)
      : metadata_(metadata), translator_(translator) {}

  MetaDataIF* GetMetaData() override;
  JobCodeTranslator* GetTranslator() override;
  void* GetExtra1() override;
  void* GetExtra2() override;
  void* GetExtra3() override;
  void SetStoredValue(void* value) override;
  void* GetStoredValue() override;

 private:
  MetaDataIF* metadata_;
  JobCodeTranslator* translator_;
  // Nothing in this system sets the extras.
  void* extra1_ = nullptr;
  void* extra2_ = nullptr;
  void* extra3_ = nullptr;
  void* stored_value_ = nullptr;
};

}  // namespace faxapi
