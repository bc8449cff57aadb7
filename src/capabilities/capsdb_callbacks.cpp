/*
 * Answers the calls that the capabilities-database module makes back into the driver, for stored
 * values, printer and port facts, and the wording and paper databases. Two Make functions fill the
 * module's tables with these callbacks and a context pointer, which returns as the first argument
 * of those that need it. The context owns the port information and the databases, made on first
 * request and kept for later ones. Texts returned as WCHAR* are new arrays to be given back
 * through FreeText; the const texts are not.
 */
#include "capabilities/capsdb_callbacks.h"

#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "capabilities/dummy_capsdb.h"
#include "capabilities/lang_db.h"
#include "capabilities/metadata.h"
#include "capabilities/paper_db.h"
#include "core/network_address.h"
#include "core/printer_handle.h"
#include "core/registry_access.h"
#include "core/wide_text.h"
#include "core/winspool_wrapper.h"

namespace faxapi {
namespace {

constexpr DWORD kAttributeDirect = 0x00000002;   // PRINTER_ATTRIBUTE_DIRECT
constexpr DWORD kAttributeRawOnly = 0x00001000;  // PRINTER_ATTRIBUTE_RAW_ONLY
constexpr WCHAR kCommonScopeMarker[] = WT("common_scope::");
constexpr WCHAR kEmptyText[] = WT("");

CapsDBCallbackContext* AsContext(void* context) {
  return static_cast<CapsDBCallbackContext*>(context);
}

bool HasOption(const CapsDBCallbackContext* context, std::int32_t mask) {
  return context->options && context->options->Has(mask);
}

// Reads the port name and attributes once: level 5, or level 2 when level 5 fails. Nothing is
// kept when neither level answers.
void LoadPortInformation(CapsDBCallbackContext* context) {
  // Without this option nothing is loaded, and the port callbacks answer as for an unknown port.
  if (!HasOption(context, MetaDataOptions::kPortInformation)) return;
  // One known field is enough to stop a second query. A printer with an empty port name keeps its
  // attributes and a null name, so it is not queried again but still counts as unknown.
  if (context->attributes || context->port_name) return;
  std::unique_ptr<WinSpoolWrapper> spooler(
      WinSpoolWrapper::Create(context->printer, context->lock));
  if (!spooler) return;
  std::vector<BYTE> info;
  const WCHAR* port = nullptr;
  DWORD attributes = 0;
  // The size test comes before the cast, so a buffer too short for the structure is never read as
  // one; level 2 is then tried into the same buffer.
  if (spooler->GetPrinter(5, info) && info.size() >= sizeof(PRINTER_INFO_5W)) {
    const auto* level5 = reinterpret_cast<const PRINTER_INFO_5W*>(info.data());
    port = level5->pPortName;
    attributes = level5->Attributes;
  } else if (spooler->GetPrinter(2, info) && info.size() >= sizeof(PRINTER_INFO_2W)) {
    const auto* level2 = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    port = level2->pPortName;
    attributes = level2->Attributes;
  } else {
    return;
  }
  // The name points into info, which ends with this function, so the context needs its own copy.
  context->port_name = NewWideArray(port);  // null when empty
  context->attributes = new (std::nothrow) std::uint32_t(attributes);
}

// Whether the port information is known and the attribute bit is clear.
INT AttributeClear(void* context_pointer, DWORD bit) {
  CapsDBCallbackContext* context = AsContext(context_pointer);
  if (!context) return 0;
  LoadPortInformation(context);
  // Unknown gives 0, the same answer as a bit that is set; only 1 is definite.
  if (!context->attributes || !context->port_name) return 0;
  // With attributes 0x00000002, IsNotDirect answers 0 and IsNotRawOnly answers 1.
  return (*context->attributes & bit) == 0 ? 1 : 0;
}

// The wording database made for the module, once per context, over the dummy database of the
// first model asked for; a failure is tried again at the next request.
LangDB* ModuleWordingDatabase(CapsDBCallbackContext* context, const WCHAR* model) {
  if (!context || !model) return nullptr;
  if (context->wording) return context->wording;
  // The dummy database is shared with GetPaperDatabase, so whichever is asked first fixes its
  // model for both.
  if (!context->dummy) context->dummy = DummyCapsDB::Create(model);
  context->wording = LangDB::Create(context->configuration_module, context->lock, context->printer,
                                    context->dummy);
  return context->wording;
}

}  // namespace

// Lock, printer, module and options are borrowed and merely forgotten; the rest is owned and
// deleted. The wording and paper databases go before the dummy database they were made over. Every
// pointer is nulled, so a second call does nothing.
void CapsDBCallbackContext::Reset() {
  lock = nullptr;
  printer = nullptr;
  configuration_module = nullptr;
  DestroyWordingDatabase();
  delete paper;
  paper = nullptr;
  delete dummy;
  dummy = nullptr;
  delete attributes;
  attributes = nullptr;
  delete[] port_name;
  port_name = nullptr;
  options = nullptr;
}

// The dummy database stays, and a wording database made later is built over it again.
void CapsDBCallbackContext::DestroyWordingDatabase() {
  delete wording;
  wording = nullptr;
}

CDB_DataAccess_S MakeDataAccess(CapsDBCallbackContext* context) {
  CDB_DataAccess_S access{};
  access.context = context;
  access.ReadValue = capsdb_callbacks::ReadValue;
  // Without full access the entry stays null from the zeroed structure, so the module is given no
  // way to write.
  if (context && context->printer && context->printer->HasFullAccess()) {
    access.WriteValue = capsdb_callbacks::WriteValue;
  }
  return access;
}

CDB_PrinterInfoAccess_S MakePrinterInfoAccess(CapsDBCallbackContext* context) {
  namespace c = capsdb_callbacks;
  CDB_PrinterInfoAccess_S access{};
  access.context = context;
  access.GetDriverName = c::GetDriverName;
  access.GetPrinterName = c::GetPrinterName;
  access.GetSnmpCommunity = c::GetSnmpCommunity;
  access.reserved = nullptr;
  access.GetPaperDatabase = c::GetPaperDatabase;
  access.IsNotRawOnly = c::IsNotRawOnly;
  access.IsNotDirect = c::IsNotDirect;
  access.GetPortName = c::GetPortName;
  access.FreeText = c::FreeText;
  access.GetConnectionKind = c::GetConnectionKind;
  access.GetWordingText = c::GetWordingText;
  access.RebuildModelWording = c::RebuildModelWording;
  access.GetHostDatabases = c::GetHostDatabases;
  access.GetLanguageListText = c::GetLanguageListText;
  return access;
}

namespace capsdb_callbacks {

INT ReadValue(void* context_pointer, const WCHAR* name, BYTE* buffer, INT size, DWORD* needed) {
  CapsDBCallbackContext* context = AsContext(context_pointer);
  // Size 0 is allowed and a null buffer is not tested here; both go on to ReadBinary.
  if (!context || !name || !needed || size < 0) return 0;
  try {
    const WStringView full(name);
    WString value_name(full);
    WString scope = kCapsDbScope;
    if (full.find(kCommonScopeMarker) != WStringView::npos) {
      // Keeps what follows the last colon: "common_scope::Model" has its colons at 12 and 13, so
      // the name starts at 14 and is "Model". A value name with a colon of its own would be cut
      // there.
      value_name = full.substr(full.rfind(WT(':')) + 1);
      scope = kCommonScope;
    }
    RegistryAccess store(context->printer, nullptr, kPrinterDriverDataKey);
    // Copied to needed even when the read fails; it starts at 0 for the case that no size is
    // reported. An exception leaves needed as it was.
    std::uint32_t size_needed = 0;
    const bool read =
        store.ReadBinary(value_name, buffer, static_cast<std::uint32_t>(size), &size_needed, scope);
    *needed = size_needed;
    return read ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

INT WriteValue(void* context_pointer, const WCHAR* name, const BYTE* data, INT size) {
  CapsDBCallbackContext* context = AsContext(context_pointer);
  // Unlike a read, a write of 0 bytes is refused.
  if (!context || !name || !data || size <= 0) return 0;
  try {
    RegistryAccess store(context->printer, nullptr, kPrinterDriverDataKey);
    // The name is used whole, without a look for the common-scope marker, and the scope is the
    // same for every write.
    return store.SetBinary(name, data, static_cast<std::uint32_t>(size), kCapsDbScope) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

WCHAR* GetDriverName(void* context_pointer) {
  CapsDBCallbackContext* context = AsContext(context_pointer);
  if (!context || !context->printer) return nullptr;
  // A new array, because the module frees it through FreeText and must not free the printer's own
  // text.
  return NewWideArray(context->printer->GetDriverName());
}

WCHAR* GetPrinterName(void* context_pointer) {
  CapsDBCallbackContext* context = AsContext(context_pointer);
  if (!context || !context->printer) return nullptr;
  return NewWideArray(context->printer->GetPrinterName());
}

// The community of the printer's standard TCP/IP port, "public" for any other.
WCHAR* GetSnmpCommunity(void* context_pointer) {
  CapsDBCallbackContext* context = AsContext(context_pointer);
  if (!context) return nullptr;
  return NewWideArray(GetPortSnmpCommunity(context->printer, context->lock).c_str());
}

// Made over the dummy database, which reads the module's values; a failure is tried again at the
// next request.
PaperDB* GetPaperDatabase(void* context_pointer, const WCHAR* model, CapsValueAccess* access) {
  CapsDBCallbackContext* context = AsContext(context_pointer);
  if (!context || !model) return nullptr;
  // Once the database exists, model and access have no further effect.
  if (context->paper) return context->paper;
  if (!context->dummy) context->dummy = DummyCapsDB::Create(model);
  // Set before PaperDB::Create, so that the database can read values from the start. It also
  // reaches a dummy database that an earlier wording request made without any access.
  if (context->dummy && access) context->dummy->SetValueAccess(access);
  context->paper = PaperDB::Create(context->configuration_module, context->lock, context->printer,
                                   context->dummy);
  return context->paper;
}

INT IsNotRawOnly(void* context) { return AttributeClear(context, kAttributeRawOnly); }

INT IsNotDirect(void* context) { return AttributeClear(context, kAttributeDirect); }

WCHAR* GetPortName(void* context_pointer) {
  CapsDBCallbackContext* context = AsContext(context_pointer);
  if (!context) return nullptr;
  LoadPortInformation(context);
  if (!context->attributes || !context->port_name) return nullptr;
  // Hands out a copy; FreeText on the context's own name would leave it dangling for Reset to
  // delete again.
  return NewWideArray(context->port_name);
}

// The array form of delete matches the arrays that the text callbacks return.
void FreeText(WCHAR* text) { delete[] text; }

INT GetConnectionKind(void* context_pointer) {
  CapsDBCallbackContext* context = AsContext(context_pointer);
  // 1 is the answer when nothing is known and when neither flag is set; with both flags set, 0
  // wins.
  if (!context || !context->options) return 1;
  if (context->options->Has(MetaDataOptions::kConnectionKind0)) return 0;
  if (context->options->Has(MetaDataOptions::kConnectionKind2)) return 2;
  return 1;
}

// Without a wording database every wording is the empty text.
const WCHAR* GetWordingText(void* context_pointer, const WCHAR* first, const WCHAR* second,
                            const WCHAR* model) {
  LangDB* wording = ModuleWordingDatabase(AsContext(context_pointer), model);
  if (!wording) return kEmptyText;
  return wording->GetWordingWithPrefix(first, second, 0);
}

void RebuildModelWording(void* context_pointer, const WCHAR* model) {
  // The model matters here even when the wording database already exists, since the rebuild is
  // done for the one passed in.
  if (LangDB* wording = ModuleWordingDatabase(AsContext(context_pointer), model)) {
    wording->RebuildExtWording(model);
  }
}

void GetHostDatabases(void* context_pointer, const WCHAR* model, CapsValueAccess* access,
                      CDB_HostDatabases_S* out) {
  CapsDBCallbackContext* context = AsContext(context_pointer);
  if (!context || !model || !out) return;
  // Without the option out is left as it came, so the caller must have set its fields beforehand.
  if (!HasOption(context, MetaDataOptions::kHostDatabases)) return;
  // Both pointers stay owned by the context. CapsDB::Connect spares the wording database under
  // this same option, so the pointer given out here outlasts the connecting.
  out->wording = ModuleWordingDatabase(context, model);
  out->paper = GetPaperDatabase(context, model, access);
}

const WCHAR* GetLanguageListText(void* context_pointer, const WCHAR* model) {
  LangDB* wording = ModuleWordingDatabase(AsContext(context_pointer), model);
  return wording ? wording->GetLanguageList() : kEmptyText;
}

}  // namespace capsdb_callbacks

}  // namespace faxapi
