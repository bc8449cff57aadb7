// The wording store's view of the printer's metadata archive, through the document store.
#include <memory>
#include <string>
#include <utility>

#include "capabilities/lang_db.h"
#include "core/module_ini.h"
#include "core/printer_handle.h"
#include "storage/local_storage.h"
#include "storage/local_storage_read_only.h"

namespace faxapi {
namespace {

class StoreWordingArchive : public WordingArchive {
 public:
  explicit StoreWordingArchive(std::shared_ptr<LocalStorage> store) : store_(std::move(store)) {}

  const Json::Value* GetDocument(const WString& folder, const WString& name) override {
    LocalStorage::ReadOnly* layer = store_->GetReadOnly();
    return layer ? layer->GetDocument(folder, name) : nullptr;
  }
  DateTimeStamp GetArchiveTime() override {
    LocalStorage::ReadOnly* layer = store_->GetReadOnly();
    return layer ? layer->GetArchiveTime() : DateTimeStamp{};
  }

 private:
  std::shared_ptr<LocalStorage> store_;
};

}  // namespace

std::unique_ptr<WordingArchive> OpenPrinterWordingArchive(HMODULE module, ModuleLock* lock,
                                                          PrinterHandle* printer) {
  if (!printer) return nullptr;
  const WCHAR* const driver = printer->GetDriverName();
  std::shared_ptr<LocalStorage> store =
      LocalStorage::Create(driver ? driver : WT(""), GetPrinterDirectoryName(printer, lock),
                           GetConfiguredFilePath(module, kMetadataArchive), {}, WT("cfz"));
  if (!store) return nullptr;
  return std::make_unique<StoreWordingArchive>(std::move(store));
}

}  // namespace faxapi
