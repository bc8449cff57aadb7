// The interface of hook-module plug-ins: the three exports that the host looks up by name, the
// event table that the plug-in fills, and the event functions it lists. Texts are
// null-terminated UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/platform.h"

namespace faxapi {

class FaxUIParameterIF;
class PrinterHandle;
struct MetaDataOptions;
struct ModuleLock;

// The event ids.
enum HookEventId : std::int32_t {
  kHookEvent100 = 100,
  kHookEvent101 = 101,
  kHookEvent102 = 102,
  kHookEvent103 = 103,
  kHookEvent104 = 104,
  kHookEvent105 = 105,
  kHookEvent106 = 106,
  kHookEvent107 = 107,
  kHookEvent200 = 200,
  kHookEvent201 = 201,
  kHookEvent202 = 202,
  kHookEvent300 = 300,
  kHookEvent301 = 301,
  kHookEvent302 = 302,
  kHookEvent400 = 400,
  kHookEvent402 = 402,
};

// The status that the host sets before an event: 2 for a required module, 4 for any other. An
// event counts as refused only when the status holds kHookStatusRefused afterwards.
inline constexpr std::int32_t kHookStatusRefused = 2;
inline constexpr std::int32_t kHookStatusOptional = 4;

// The text of the settings dialog's event 402.
inline constexpr WCHAR kFaxUIEventText[] = WT("tbd_faxapi");

// One entry of the plug-in's event list; the first entry with an id wins.
struct HookEventEntry {
  std::int32_t id;
  void* function;
};
static_assert(sizeof(HookEventEntry) == 16 && offsetof(HookEventEntry, function) == 8);

// The host's table, handed over zeroed: the plug-in writes the count and its entries, which stay
// the plug-in's and live as long as the library is loaded.
struct HookEventTable {
  std::int32_t count;
  const HookEventEntry* entries;
};
static_assert(sizeof(HookEventTable) == 16 && offsetof(HookEventTable, entries) == 8);

// The exports. The reserved integer is set to 0 and not read; a null context fails activation.
using ActivateHookFunction = void* (*)(HMODULE configuration_module, ModuleLock* lock,
                                       MetaDataOptions* options, PrinterHandle* printer,
                                       const WCHAR* hook_name, const WCHAR* pdl,
                                       std::int32_t* reserved);
using InActivateHookFunction = void (*)(void* context);
// Version 1; non-zero is success.
using GetEventHookFuncListFunction = std::int32_t (*)(std::int32_t version, HookEventTable* table);
inline constexpr char kActivateHookExport[] = "ActivateHook";
inline constexpr char kInActivateHookExport[] = "InActivateHook";
inline constexpr char kGetEventHookFuncListExport[] = "GetEventHookFuncList";
inline constexpr std::int32_t kEventHookFuncListVersion = 1;

// The event functions, context first. Values are passed on unchanged from the facades' callers.
using HookEvent0Function = INT_PTR (*)(void* context);                        // 101, 102
using HookEvent1Function = INT_PTR (*)(void* context, INT_PTR value);         // 100, 104, 106, 107
using HookEvent2Function = INT_PTR (*)(void* context, INT_PTR a, INT_PTR b);  // 103, 105
using HookStatusFunction = void (*)(void* context, std::int32_t* status);     // 200, 300
using HookNotifyFunction = void (*)(void* context);                           // 201, 301
using HookEvent202Function = void (*)(void* context, INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d,
                                      INT_PTR e, std::int32_t* status);
using HookEvent302Function = void (*)(void* context, INT_PTR a, INT_PTR b, INT_PTR c,
                                      std::int32_t* status);
using HookEvent400Function = void (*)(void* context, INT_PTR a, INT_PTR b, std::int32_t* status);
using HookEvent402Function = void (*)(void* context, const WCHAR* text, FaxUIParameterIF* parameter,
                                      std::int32_t* status);

}  // namespace faxapi
