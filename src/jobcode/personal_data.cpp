#include "jobcode/personal_data.h"

#include <utility>

#include "capabilities/metadata.h"
#include "core/accounts.h"
#include "core/errors.h"
#include "jobcode/job_code_store.h"

namespace faxapi {
namespace {

constexpr WCHAR kConnectionMark[] = WT("\\\\CSR|");
constexpr WCHAR kFactoryJobCode[] = WT("factory_jobcode");
constexpr WCHAR kCurrentJobCode[] = WT("current_jobcode");

}  // namespace

std::unique_ptr<PersonalData> PersonalData::Create(
    HMODULE configuration_module, ModuleLock* module_lock, JobCodeTranslator* translator,
    MetaDataOptions* options, const WString& driver_name, const WString& printer_directory,
    const WString& printer_name) {
  if (!configuration_module || !module_lock || !translator || !options || driver_name.empty() ||
      printer_directory.empty() || printer_name.empty()) {
    return nullptr;
  }
  try {
    return std::unique_ptr<PersonalData>(NewOrThrow<PersonalData>(
        "Bad Allocation : PersonalData.", configuration_module, module_lock, translator, options,
        driver_name, printer_directory, printer_name));
  } catch (...) {
    return nullptr;
  }
}

PersonalData::PersonalData(HMODULE configuration_module, ModuleLock* module_lock,
                           JobCodeTranslator* translator, MetaDataOptions* options,
                           WString driver_name, WString printer_directory, WString printer_name)
    : configuration_module_(configuration_module),
      module_lock_(module_lock),
      translator_(translator),
      options_(options),
      driver_name_(std::move(driver_name)),
      printer_directory_(std::move(printer_directory)),
      printer_name_(std::move(printer_name)) {}

std::unique_ptr<VeldaStorageIF> PersonalData::OpenStore(int kind) const {
  return VeldaStorageFactory().Create(configuration_module_, module_lock_, translator_, options_,
                                      driver_name_, printer_directory_, printer_name_, kind);
}

bool PersonalData::GetDefault(CallbackBuffer& output) {
  try {
    const auto machine = OpenStore(kMachineJobCodeStore);
    if (machine && machine->GetDefault(output)) {
      if (!IsLocalSystemAccount()) {
        const auto user = OpenStore(kUserJobCodeStore);
        if (user && user->SetDefault(output)) machine->Delete(kFactoryJobCode);
      }
      return true;
    }
    const auto user = OpenStore(kUserJobCodeStore);
    return user && user->GetDefault(output);
  } catch (...) {
    return false;
  }
}

bool PersonalData::GetCurrent(CallbackBuffer& output) {
  try {
    const auto user = OpenStore(kUserJobCodeStore);
    if (user && user->GetCurrent(output)) return true;
    const auto machine = OpenStore(kMachineJobCodeStore);
    if (!machine || !machine->GetCurrent(output)) return false;
    if (user && !IsLocalSystemAccount() && printer_name_.find(kConnectionMark) == WString::npos &&
        user->SetCurrent(output)) {
      machine->Delete(kCurrentJobCode);
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool PersonalData::SetDefault(const CallbackBuffer& value) {
  try {
    const auto store = OpenStore(IsLocalSystemAccount() ? kMachineJobCodeStore : kUserJobCodeStore);
    return store && store->SetDefault(value);
  } catch (...) {
    return false;
  }
}

bool PersonalData::SetCurrent(const CallbackBuffer& value, const WString& name) {
  try {
    if (!name.empty()) {
      const auto user = OpenStore(kUserJobCodeStore);
      return user && user->SetTemporary(name, value);
    }
    const bool machine =
        IsLocalSystemAccount() || !options_->Has(MetaDataOptions::kPortInformation);
    const auto store = OpenStore(machine ? kMachineJobCodeStore : kUserJobCodeStore);
    return store && store->SetCurrent(value);
  } catch (...) {
    return false;
  }
}

void PersonalData::DeleteCurrent() {
  try {
    if (const auto user = OpenStore(kUserJobCodeStore)) user->DeleteCurrent();
  } catch (...) {
  }
}

void PersonalData::DeleteMachineCurrent() {
  try {
    if (const auto machine = OpenStore(kMachineJobCodeStore)) machine->Delete(kCurrentJobCode);
  } catch (...) {
  }
}

bool PersonalData::TakePopupResult(const WString& name) {
  try {
    if (name.empty()) return true;
    const auto user = OpenStore(kUserJobCodeStore);
    if (!user) return true;
    const bool result = user->GetPopupResult(name);
    user->DeletePopupResult(name);
    return result;
  } catch (...) {
    return false;
  }
}

bool PersonalData::TakeTemporary(CallbackBuffer& output, const WString& name) {
  try {
    if (name.empty()) return false;
    const auto user = OpenStore(kUserJobCodeStore);
    if (!user || !user->GetTemporary(name, output)) return false;
    user->DeleteTemporary(name);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace faxapi
