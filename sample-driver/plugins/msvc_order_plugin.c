/* A "uievent" hook plug-in written in C, as a module built by another compiler sees the host: it
 * calls every object that it receives, from ActivateHook and in the settings dialog's parameter
 * object, through plain tables of function pointers in the slot order of an MSVC-built module
 * (one deleting destructor, then the operations as declared; an operation that answers an object
 * by value takes the address of the result after the object's own). It confirms the dialog only
 * when each object answered as it must, and keeps what it got for the tests (GetMsvcOrderAnswers).
 * Its first calls on an object would land on harmless getters if the slots were shifted. */
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "module_export.h"
#include "msvc_order_answers.h"

#define EXPORT SAMPLE_EXPORT

enum { kEvent402 = 402, kStatusRefused = 2, kEventListVersion = 1, kDeviceNameOffset = 0 };

typedef uint16_t Unit;
#define SLOT0(Self) void* (*DeletingDestructor)(Self * self, unsigned int flags)

typedef struct Object {
  const void* slots;
} Object;
#define SLOTS(object, Table) ((const Table*)((const Object*)(object))->slots)

typedef struct {
  SLOT0(Object);
  void* (*GetMetaData)(Object* self);
  void* (*GetTranslator)(Object* self);
  void* (*GetExtra1)(Object* self);
  void* (*GetExtra2)(Object* self);
  void* (*GetExtra3)(Object* self);
  void (*SetStoredValue)(Object* self, void* value);
  void* (*GetStoredValue)(Object* self);
} FaxUIParameterSlots;

typedef struct {
  SLOT0(Object);
  void* (*GetCapsDB)(Object* self);
  void* (*GetLangDB)(Object* self);
  void* (*GetPaperDB)(Object* self);
  void* (*GetDeviceDB)(Object* self);
  void* (*GetMediaTypeDB)(Object* self);
  void* (*GetCapsDBEventHook)(Object* self);
  void* (*GetGuiEventHook)(Object* self);
  void* (*GetRenderEventHook)(Object* self);
  void* (*GetUiEventHook)(Object* self);
  void* (*GetOptions)(Object* self);
} MetaDataSlots;

typedef struct {
  SLOT0(Object);
  void* (*GetHandle)(Object* self);
  int32_t (*GetAccessMode)(Object* self);
  bool (*HasFullAccess)(Object* self);
  const Unit* (*GetPrinterName)(Object* self);
  const Unit* (*GetGivenName)(Object* self);
  const Unit* (*GetDriverName)(Object* self);
  void (*AttachHandle)(Object* self, void* handle);
  const Unit* (*GetFullName)(Object* self);
  const Unit* (*GetServerQualifiedName)(Object* self);
} PrinterSlots;

typedef struct NameNode {
  void* reserved;
  struct NameNode* next;
  Unit* text;
} NameNode;

typedef struct {
  SLOT0(Object);
  void (*SetValueAccess)(Object* self, const void* access);
  NameNode* (*GetExtendDLLFileNameList)(Object* self);
  NameNode* (*GetFeatureNameList)(Object* self);
  NameNode* (*GetOptionNameList)(Object* self);
  NameNode* (*GetAttributeNameList)(Object* self);
  Unit* (*GetItemCurrentValue)(Object* self, const Unit* name);
  void* (*GetItem)(Object* self, const Unit* name);
  Unit* (*GetDisplayString)(Object* self, const Unit* first, const Unit* second);
  void* (*GetItemStaticInfo)(Object* self, const Unit* argument);
  void* (*GetDataItemList)(Object* self, const Unit* argument);
  void (*ReleaseStream)(Object* self, Unit* text);
  void (*ReleaseList)(Object* self, void* list);
  void (*ReleaseStaticInfo)(Object* self, void* list);
  void (*ReleaseDataItemList)(Object* self, void* list);
  bool (*SetItemCurrentValue)(Object* self, const Unit* name, const Unit* value, int32_t flag);
  bool (*SetMultiItemCurrentValue)(Object* self, const Unit* settings);
  bool (*ResetItemCurrentValue)(Object* self, const Unit* argument);
  bool (*ResetMultiItemCurrentValue)(Object* self, const Unit* text);
  uint32_t (*DoUpdateNow)(Object* self, bool flag);
  const Unit* (*GetModelName)(Object* self);
  bool (*Reconnect)(Object* self, const Unit* model);
  bool (*UpdateExtPSZ)(Object* self, const Unit* argument);
} CapsDBSlots;

typedef struct {
  SLOT0(Object);
  const Unit* (*GetWording)(Object* self, const Unit* key, int32_t flags);
  const Unit* (*GetWordingWithPrefix)(Object* self, const Unit* prefix, const Unit* key,
                                      int32_t flags);
  const Unit* (*GetLanguage)(Object* self);
  const Unit* (*GetFallbackLanguage)(Object* self);
  void (*ReloadIfModelChanged)(Object* self);
  bool (*CheckExtWordingPackage)(Object* self, const Unit* package_path);
  bool (*RebuildExtWording)(Object* self, const Unit* model);
  const Unit* (*GetLanguageList)(Object* self);
} LangDBSlots;

typedef bool (*PaperExtentSlot)(Object* self, MsvcOrderExtent* out, const Unit* table,
                                const Unit* name, int32_t unit, int16_t horizontal,
                                int16_t vertical);
typedef struct {
  SLOT0(Object);
  PaperExtentSlot GetPaperSize;
  PaperExtentSlot GetPageSize;
  PaperExtentSlot GetOffset;
  const Unit* (*GetFeature)(Object* self);
  const Unit* (*GetSelector)(Object* self);
  const Unit* (*GetJobCmd)(Object* self, const Unit* name);
  bool (*GetPdlCmd)(Object* self, const Unit* name, int32_t* out);
  bool (*GetLogId)(Object* self, const Unit* name, int32_t* out);
  const Unit* (*GetLogStr)(Object* self, const Unit* name);
} PaperDBSlots;

typedef struct {
  SLOT0(Object);
  uint32_t (*GetDevmodeSize)(Object* self);
  bool (*GetCurrentDevmode)(Object* self, uint8_t* buffer);
  bool (*GetFactoryDevmode)(Object* self, uint8_t* buffer);
} DeviceDBSlots;

typedef struct {
  SLOT0(Object);
  const Unit* (*GetJobCmd)(Object* self, const Unit* name);
  const Unit* (*GetPdlCmd)(Object* self, const Unit* name);
  bool (*GetLogId)(Object* self, const Unit* name, uint32_t* first, uint32_t* second);
  void (*SetPlatformType)(Object* self, bool platform);
} MediaTypeDBSlots;

/* The host's byte buffer: its slots, then the block with its allocate and free functions. */
typedef struct Buffer {
  const void* slots;
  uint8_t* data;
  uint32_t size;
  uint32_t capacity;
  void* (*allocate)(uint32_t count);
  void (*free)(void* block);
} Buffer;
typedef struct {
  SLOT0(Buffer);
} BufferSlots;

typedef Buffer* (*PairSlot)(Object* self, Buffer* result, const Buffer* input, const char* first,
                            const char* second);
typedef Buffer* (*StoredValueSlot)(Object* self, Buffer* result, const Buffer* input);
typedef struct {
  SLOT0(Object);
  bool (*TranslateBytes)(Object* self, const Buffer* input, Buffer* output);
  bool (*TranslateText)(Object* self, const char* text, Buffer* output);
  bool (*EncryptDes04a)(Object* self, const Unit* user_name, const char* text, const Unit* key,
                        Buffer* output);
  bool (*EncryptAes11aRaw)(Object* self, const uint8_t* user_name, uint32_t user_name_count,
                           const char* text, const uint8_t* key, uint32_t key_count,
                           Buffer* output);
  bool (*EncryptAes11a)(Object* self, const Unit* user_name, const char* text, const Unit* key,
                        Buffer* output);
  PairSlot EncodeWithParams;
  StoredValueSlot EncodeStoredValue;
  PairSlot DecodeWithParams;
  StoredValueSlot DecodeStoredValue;
  PairSlot TranslateKind7;
  bool (*Load)(Object* self);
  void (*Unload)(Object* self);
} TranslatorSlots;

static int context;
static Object* activated_lock;
static Object* activated_options;
static Object* activated_printer;
static MsvcOrderAnswers answers;
static uint8_t devmode[kMsvcOrderDevmodeSize];

static const Unit kLinkFolderName[] = {'l', 'i', 'n', 'k', 'f', 'o', 'l', 'd',
                                       'e', 'r', 'n', 'a', 'm', 'e', 0};
static const Unit kCoverLetter[] = {'c', 'o', 'v', 'e', 'r', 'l', 'e', 't', 't', 'e', 'r', 0};
static const Unit kToCompany[] = {'t', 'o', '_', 'c', 'o', 'm', 'p', 'a', 'n', 'y', 0};
static const Unit kA4[] = {'a', '4', 0};
static const Unit kPlain[] = {'p', 'l', 'a', 'i', 'n', 0};
static const char kSecret[] = "msvc order";

static void CopyText(Unit* to, size_t units, const Unit* from) {
  size_t i = 0;
  for (; from && from[i] && i + 1 < units; ++i) to[i] = from[i];
  to[i] = 0;
}

/* Buffers the plug-in makes itself, with its own block functions. */
static void* AllocateBlock(uint32_t count) { return count ? malloc(count) : NULL; }
static void FreeBlock(void* block) { free(block); }
static void* DestroyOwnBuffer(Buffer* self, unsigned int flags) {
  self->free(self->data);
  self->data = NULL;
  if (flags & 1) free(self);
  return self;
}
static const BufferSlots kOwnBufferSlots = {&DestroyOwnBuffer};
static Buffer OwnBuffer(const void* bytes, uint32_t size) {
  Buffer buffer = {&kOwnBufferSlots, NULL, size, size, &AllocateBlock, &FreeBlock};
  if (size) {
    buffer.data = (uint8_t*)AllocateBlock(size);
    if (buffer.data) memcpy(buffer.data, bytes, size);
  }
  return buffer;
}
/* A buffer the host made at the given place: destroyed there through its own first slot. */
static void DestroyInPlace(Buffer* buffer) {
  const BufferSlots* slots = (const BufferSlots*)buffer->slots;
  slots->DeletingDestructor(buffer, 0);
}

static int Fail(int check) {
  if (!answers.failed_check) answers.failed_check = check;
  return 0;
}

static int ParameterAnswers(Object* parameter) {
  static int marker;
  const FaxUIParameterSlots* slots = SLOTS(parameter, FaxUIParameterSlots);
  /* The stored value first: with shifted slots these land on harmless getters. */
  slots->SetStoredValue(parameter, &marker);
  if (slots->GetStoredValue(parameter) != &marker) return Fail(kMsvcOrderParameterSlots);
  slots->SetStoredValue(parameter, NULL);
  answers.metadata = slots->GetMetaData(parameter);
  answers.translator = slots->GetTranslator(parameter);
  if (!answers.metadata || !answers.translator || slots->GetExtra1(parameter) ||
      slots->GetExtra2(parameter) || slots->GetExtra3(parameter)) {
    return Fail(kMsvcOrderParameterSlots);
  }
  return 1;
}

static int MetaDataAnswers(Object* metadata) {
  const MetaDataSlots* slots = SLOTS(metadata, MetaDataSlots);
  /* The last slot first: shifted, it would answer the uievent facade. */
  answers.metadata_options = slots->GetOptions(metadata);
  if (answers.metadata_options != activated_options) return Fail(kMsvcOrderMetaDataSlots);
  answers.caps_db = slots->GetCapsDB(metadata);
  answers.lang_db = slots->GetLangDB(metadata);
  answers.paper_db = slots->GetPaperDB(metadata);
  answers.device_db = slots->GetDeviceDB(metadata);
  answers.media_type_db = slots->GetMediaTypeDB(metadata);
  answers.caps_db_event_hook = slots->GetCapsDBEventHook(metadata);
  answers.gui_event_hook = slots->GetGuiEventHook(metadata);
  answers.render_event_hook = slots->GetRenderEventHook(metadata);
  answers.ui_event_hook = slots->GetUiEventHook(metadata);
  /* Each object is made once and kept. */
  if (slots->GetCapsDB(metadata) != answers.caps_db ||
      slots->GetLangDB(metadata) != answers.lang_db ||
      slots->GetPaperDB(metadata) != answers.paper_db ||
      slots->GetDeviceDB(metadata) != answers.device_db ||
      slots->GetMediaTypeDB(metadata) != answers.media_type_db ||
      slots->GetUiEventHook(metadata) != answers.ui_event_hook) {
    return Fail(kMsvcOrderKeptObjects);
  }
  return 1;
}

static int PrinterAnswers(Object* printer) {
  const PrinterSlots* slots = SLOTS(printer, PrinterSlots);
  /* Shifted, this would answer the spooler handle. */
  answers.access_mode = slots->GetAccessMode(printer);
  if (answers.access_mode != 0) return Fail(kMsvcOrderPrinterSlots);
  answers.full_access = slots->HasFullAccess(printer);
  answers.printer_handle = slots->GetHandle(printer);
  slots->AttachHandle(printer, NULL); /* ignored: the printer owns its handle */
  answers.printer_name = slots->GetPrinterName(printer);
  answers.given_name = slots->GetGivenName(printer);
  answers.driver_name = slots->GetDriverName(printer);
  answers.full_name = slots->GetFullName(printer);
  answers.server_qualified_name = slots->GetServerQualifiedName(printer);
  if (!answers.printer_handle || slots->GetHandle(printer) != answers.printer_handle) {
    return Fail(kMsvcOrderPrinterSlots);
  }
  return 1;
}

static void CapsDBAnswers(Object* caps_db) {
  const CapsDBSlots* slots = SLOTS(caps_db, CapsDBSlots);
  slots->SetValueAccess(caps_db, NULL);
  /* Without the update flag nothing is handed over; the lists are fetched afresh. */
  answers.update_status = slots->DoUpdateNow(caps_db, false);
  answers.feature_list = slots->GetFeatureNameList(caps_db);
  answers.option_list = slots->GetOptionNameList(caps_db);
  answers.attribute_list = slots->GetAttributeNameList(caps_db);
  answers.model_name = slots->GetModelName(caps_db);
  const NameNode* first = (const NameNode*)answers.feature_list;
  while (first && !first->text) first = first->next;
  if (first) {
    answers.first_feature_found = 1;
    CopyText(answers.first_feature, kMsvcOrderTextUnits, first->text);
    Unit* value = slots->GetItemCurrentValue(caps_db, first->text);
    CopyText(answers.first_feature_value, kMsvcOrderTextUnits, value);
    if (value) slots->ReleaseStream(caps_db, value);
    void* item = slots->GetItem(caps_db, first->text);
    answers.first_feature_item_found = item != NULL;
    if (item) slots->ReleaseList(caps_db, item);
  }
  NameNode* extend = slots->GetExtendDLLFileNameList(caps_db);
  if (extend) slots->ReleaseList(caps_db, extend);
  answers.reconnect_without_model = slots->Reconnect(caps_db, NULL);
  answers.update_ext_psz = slots->UpdateExtPSZ(caps_db, kA4);
}

static void LangDBAnswers(Object* lang_db) {
  const LangDBSlots* slots = SLOTS(lang_db, LangDBSlots);
  slots->ReloadIfModelChanged(lang_db);
  answers.wording = slots->GetWording(lang_db, kLinkFolderName, 0);
  answers.prefixed_wording = slots->GetWordingWithPrefix(lang_db, kCoverLetter, kToCompany, 0);
  answers.language = slots->GetLanguage(lang_db);
  answers.fallback_language = slots->GetFallbackLanguage(lang_db);
  answers.ext_wording_package_without_path = slots->CheckExtWordingPackage(lang_db, NULL);
  answers.language_list = slots->GetLanguageList(lang_db);
}

static void PaperDBAnswers(Object* paper_db) {
  const PaperDBSlots* slots = SLOTS(paper_db, PaperDBSlots);
  answers.paper_feature = slots->GetFeature(paper_db);
  answers.paper_selector = slots->GetSelector(paper_db);
  answers.paper_size_found =
      slots->GetPaperSize(paper_db, &answers.paper_size, NULL, kA4, 0, 600, 600);
  answers.page_size_found =
      slots->GetPageSize(paper_db, &answers.page_size, NULL, kA4, 0, 600, 600);
  answers.offset_found = slots->GetOffset(paper_db, &answers.offset, NULL, kA4, 0, 600, 600);
  answers.paper_job_cmd = slots->GetJobCmd(paper_db, kA4);
  answers.paper_pdl_cmd_found = slots->GetPdlCmd(paper_db, kA4, &answers.paper_pdl_cmd);
  answers.paper_log_id_found = slots->GetLogId(paper_db, kA4, &answers.paper_log_id);
  answers.paper_log_str = slots->GetLogStr(paper_db, kA4);
}

static int DeviceDBAnswers(Object* device_db) {
  const DeviceDBSlots* slots = SLOTS(device_db, DeviceDBSlots);
  answers.devmode_size = slots->GetDevmodeSize(device_db);
  if (answers.devmode_size != sizeof devmode) return Fail(kMsvcOrderDeviceSlots);
  memset(devmode, 0, sizeof devmode);
  answers.current_devmode_found = slots->GetCurrentDevmode(device_db, devmode);
  CopyText(answers.current_devmode_name, 32, (const Unit*)(devmode + kDeviceNameOffset));
  memset(devmode, 0, sizeof devmode);
  answers.factory_devmode_found = slots->GetFactoryDevmode(device_db, devmode);
  CopyText(answers.factory_devmode_name, 32, (const Unit*)(devmode + kDeviceNameOffset));
  return 1;
}

static void MediaTypeDBAnswers(Object* media_type_db) {
  const MediaTypeDBSlots* slots = SLOTS(media_type_db, MediaTypeDBSlots);
  answers.media_job_cmd = slots->GetJobCmd(media_type_db, kPlain);
  answers.media_pdl_cmd = slots->GetPdlCmd(media_type_db, kPlain);
  answers.media_log_id_found =
      slots->GetLogId(media_type_db, kPlain, &answers.media_log_ids[0], &answers.media_log_ids[1]);
}

/* The stored-value pair both ways, and a text through the caller's buffer. */
static int TranslatorAnswers(Object* translator) {
  const TranslatorSlots* slots = SLOTS(translator, TranslatorSlots);
  answers.translator_loaded = slots->Load(translator);
  Buffer input = OwnBuffer(kSecret, sizeof kSecret - 1);
  Buffer encoded;
  if (slots->EncodeStoredValue(translator, &encoded, &input) != &encoded) {
    return Fail(kMsvcOrderBufferSlots);
  }
  answers.encoded_size = encoded.size;
  Buffer decoded;
  if (slots->DecodeStoredValue(translator, &decoded, &encoded) != &decoded) {
    return Fail(kMsvcOrderBufferSlots);
  }
  answers.decoded_matches = decoded.size == input.size && decoded.data &&
                            memcmp(decoded.data, input.data, input.size) == 0;
  DestroyInPlace(&decoded);
  DestroyInPlace(&encoded);
  Buffer output = OwnBuffer(NULL, 0);
  answers.text_translated = slots->TranslateText(translator, kSecret, &output);
  answers.translated_size = output.size;
  DestroyOwnBuffer(&output, 0);
  DestroyOwnBuffer(&input, 0);
  if (answers.encoded_size && !answers.decoded_matches) return Fail(kMsvcOrderTranslatorRoundTrip);
  return 1;
}

static int EveryObjectAnswers(Object* parameter) {
  memset(&answers, 0, sizeof answers);
  answers.lock = activated_lock;
  answers.options = activated_options;
  answers.printer = activated_printer;
  if (!parameter || !activated_options || !activated_printer) return Fail(kMsvcOrderParameterSlots);
  /* The flags follow the options' vtable pointer. */
  memcpy(&answers.option_flags, (const char*)activated_options + sizeof(void*),
         sizeof answers.option_flags);
  if (!ParameterAnswers(parameter) || !MetaDataAnswers((Object*)answers.metadata) ||
      !PrinterAnswers(activated_printer)) {
    return 0;
  }
  if (answers.caps_db) CapsDBAnswers((Object*)answers.caps_db);
  if (answers.lang_db) LangDBAnswers((Object*)answers.lang_db);
  if (answers.paper_db) PaperDBAnswers((Object*)answers.paper_db);
  if (answers.device_db && !DeviceDBAnswers((Object*)answers.device_db)) return 0;
  if (answers.media_type_db) MediaTypeDBAnswers((Object*)answers.media_type_db);
  return TranslatorAnswers((Object*)answers.translator);
}

typedef struct {
  int32_t id;
  void* function;
} EventEntry;
typedef struct {
  int32_t count;
  const EventEntry* entries;
} EventTable;

static void OnUiEvent(void* own, const Unit* text, Object* parameter, int32_t* status) {
  (void)text;
  if (status) *status = own == &context && EveryObjectAnswers(parameter) ? 0 : kStatusRefused;
}

static const EventEntry kEvents[] = {{kEvent402, (void*)&OnUiEvent}};

EXPORT int32_t GetEventHookFuncList(int32_t version, EventTable* table) {
  if (version != kEventListVersion || !table) return 0;
  table->count = 1;
  table->entries = kEvents;
  return 1;
}

EXPORT void* ActivateHook(void* configuration_module, Object* lock, Object* options,
                          Object* printer, const Unit* hook_name, const Unit* pdl,
                          int32_t* reserved) {
  (void)configuration_module, (void)hook_name, (void)pdl, (void)reserved;
  activated_lock = lock;
  activated_options = options;
  activated_printer = printer;
  return &context;
}

EXPORT void InActivateHook(void* own) { (void)own; }

EXPORT const MsvcOrderAnswers* GetMsvcOrderAnswers(void) { return &answers; }
