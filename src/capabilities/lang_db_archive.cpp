// The wording store's view of the printer's metadata archive.
#include "capabilities/lang_db.h"

namespace faxapi {

// The document store is not built yet: there is no archive to read.
std::unique_ptr<WordingArchive> OpenPrinterWordingArchive(HMODULE /*module*/, ModuleLock* /*lock*/,
                                                          PrinterHandle* /*printer*/) {
  return nullptr;
}

}  // namespace faxapi
