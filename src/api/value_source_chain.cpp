/*
 * Resolves one settings key through layers of sources and stops at the first that knows it.
 * BuildValueSources makes the first two layers as DataIF objects; ValueSourceChain walks them and
 * turns to the capabilities database when neither answers. The job-code source borrows the store
 * and the store borrows the translator, so they must be destroyed in that order. Exceptions end in
 * these two functions, as an empty list or as false.
 */
#include "api/value_source_chain.h"

#include "capabilities/capsdb_if.h"
#include "capabilities/metadata.h"
#include "core/errors.h"
#include "core/module_ini.h"
#include "core/printer_handle.h"
#include "jobcode/current_value.h"
#include "jobcode/data_if.h"
#include "jobcode/job_code_data.h"
#include "jobcode/job_code_store.h"
#include "jobcode/job_code_translator.h"
#include "jobcode/local_data.h"

namespace faxapi {
namespace {

bool CurrentValue(MetaDataIF* metadata, const WString& key, WString& value) {
  if (!metadata) return false;
  CapsDBIF* const caps_db = metadata->GetCapsDB();
  return caps_db && CurrentItemValue(*caps_db, key, value);
}

}  // namespace

std::vector<std::shared_ptr<DataIF>> BuildValueSources(
    HMODULE module, ModuleLock* module_lock, PrinterHandle* printer, JobCodeTranslator* translator,
    MetaDataOptions* options, MetaDataIF* metadata, std::unique_ptr<VeldaStorageIF>& store) {
  std::vector<std::shared_ptr<DataIF>> sources;
  // Clears the caller's store before any return, so sources still using an earlier one must be
  // gone by now.
  store.reset();
  try {
    if (!module || !module_lock || !printer || !translator || !options || !metadata) return {};
    // The throw lands in the handler below, so a missing database gives the same empty list as a
    // missing argument.
    if (!metadata->GetCapsDB()) ThrowBadAllocation("Bad Allocation : CapsDB.");
    std::shared_ptr<DataIF> local_data = LocalData::Create(module, module_lock, printer, metadata);
    if (!local_data) ThrowBadAllocation("Bad Allocation : LocalData.");
    sources.push_back(std::move(local_data));

    const WCHAR* const driver_name = printer->GetDriverName();
    const WCHAR* const server_name = printer->GetServerQualifiedName();
    store = VeldaStorageFactory().Create(module, module_lock, translator, options,
                                         driver_name ? driver_name : WT(""),
                                         GetPrinterDirectoryName(printer, module_lock),
                                         server_name ? server_name : WT(""), kUserJobCodeStore);
    std::shared_ptr<DataIF> job_code_data =
        JobCodeData::Create(module, module_lock, printer, store.get(), metadata);
    if (!job_code_data) ThrowBadAllocation("Bad Allocation : JobCodeData.");
    sources.push_back(std::move(job_code_data));
    return sources;
  } catch (...) {
    // The sources are dropped before the store, because one of them may hold a pointer to it.
    sources.clear();
    store.reset();
    return {};
  }
}

bool ValueSourceChain(HMODULE module, ModuleLock* module_lock, PrinterHandle* printer,
                      MetaDataOptions* options, MetaDataIF* metadata, const WString& key,
                      WString& value) {
  try {
    const std::unique_ptr<JobCodeTranslator> translator(JobCodeTranslator::Create(module));
    // The sources go before the store they borrow, and the store before its translator.
    std::unique_ptr<VeldaStorageIF> store;
    // Declared outside the block so that the sources can end at its closing brace, before the
    // database is asked.
    bool found = false;
    {
      // An empty list is no failure here: the loop does nothing and the database is still asked,
      // for example when module is null but metadata is not.
      const std::vector<std::shared_ptr<DataIF>> sources = BuildValueSources(
          module, module_lock, printer, translator.get(), options, metadata, store);
      for (const std::shared_ptr<DataIF>& source : sources) {
        if (source && source->Get(key, value)) {
          found = true;
          break;
        }
      }
    }
    return found || CurrentValue(metadata, key, value);
  } catch (...) {
    return false;
  }
}

}  // namespace faxapi
