/* A "uievent" hook plug-in written in C, as a module built by another compiler sees the host: it
 * calls the settings dialog's parameter object through a plain table of function pointers in
 * the slot order of an MSVC-built module (one deleting destructor, then the operations), and
 * confirms the dialog only when every slot answered as the host's object does. */
#include <stddef.h>
#include <stdint.h>
#include "module_export.h"

#define EXPORT SAMPLE_EXPORT

enum { kEvent402 = 402, kStatusRefused = 2, kEventListVersion = 1 };

typedef struct FaxUIParameter FaxUIParameter;
typedef struct {
  void* (*DeletingDestructor)(FaxUIParameter* self, unsigned int flags);
  void* (*GetMetaData)(FaxUIParameter* self);
  void* (*GetTranslator)(FaxUIParameter* self);
  void* (*GetExtra1)(FaxUIParameter* self);
  void* (*GetExtra2)(FaxUIParameter* self);
  void* (*GetExtra3)(FaxUIParameter* self);
  void (*SetStoredValue)(FaxUIParameter* self, void* value);
  void* (*GetStoredValue)(FaxUIParameter* self);
} FaxUIParameterSlots;
struct FaxUIParameter {
  const FaxUIParameterSlots* slots;
};

typedef struct {
  int32_t id;
  void* function;
} EventEntry;
typedef struct {
  int32_t count;
  const EventEntry* entries;
} EventTable;

static int context;

static int SlotsAnswer(FaxUIParameter* parameter) {
  static int marker;
  if (!parameter) return 0;
  const FaxUIParameterSlots* slots = parameter->slots;
  /* The stored value first: with shifted slots these land on harmless getters. */
  slots->SetStoredValue(parameter, &marker);
  if (slots->GetStoredValue(parameter) != &marker) return 0;
  slots->SetStoredValue(parameter, NULL);
  return slots->GetMetaData(parameter) && slots->GetTranslator(parameter) &&
         !slots->GetExtra1(parameter) && !slots->GetExtra2(parameter) &&
         !slots->GetExtra3(parameter);
}

static void OnUiEvent(void* own, const uint16_t* text, FaxUIParameter* parameter, int32_t* status) {
  (void)text;
  if (status) *status = own == &context && SlotsAnswer(parameter) ? 0 : kStatusRefused;
}

static const EventEntry kEvents[] = {{kEvent402, (void*)&OnUiEvent}};

EXPORT int32_t GetEventHookFuncList(int32_t version, EventTable* table) {
  if (version != kEventListVersion || !table) return 0;
  table->count = 1;
  table->entries = kEvents;
  return 1;
}

EXPORT void* ActivateHook(void* configuration_module, void* lock, void* options, void* printer,
                          const uint16_t* hook_name, const uint16_t* pdl, int32_t* reserved) {
  (void)configuration_module, (void)lock, (void)options, (void)printer, (void)hook_name, (void)pdl,
      (void)reserved;
  return &context;
}

EXPORT void InActivateHook(void* own) { (void)own; }
