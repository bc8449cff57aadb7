/* What the plug-in written in C (msvc_order_plugin.c) got from the host's objects when it called
 * them through plain tables in MSVC's slot order, so that a test can hold the answers against
 * the objects' own. Texts and pointers that the host keeps are recorded as they came; texts that
 * the plug-in released are copied first. C and C++ include it. */
#ifndef FAXAPI_MSVC_ORDER_ANSWERS_H
#define FAXAPI_MSVC_ORDER_ANSWERS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kMsvcOrderTextUnits = 64,
  kMsvcOrderDevmodeSize = 4840,
  /* The first check that failed; 0 when all held. */
  kMsvcOrderParameterSlots = 1,
  kMsvcOrderMetaDataSlots,
  kMsvcOrderPrinterSlots,
  kMsvcOrderKeptObjects,
  kMsvcOrderDeviceSlots,
  kMsvcOrderTranslatorRoundTrip,
  kMsvcOrderBufferSlots,
};

typedef struct {
  int32_t width;
  int32_t height;
} MsvcOrderExtent;

typedef struct {
  int32_t failed_check;
  /* ActivateHook's objects. */
  void* lock;
  void* options;
  void* printer;
  int32_t option_flags;
  /* The printer. */
  void* printer_handle;
  int32_t access_mode;
  int32_t full_access;
  const uint16_t* printer_name;
  const uint16_t* given_name;
  const uint16_t* driver_name;
  const uint16_t* full_name;
  const uint16_t* server_qualified_name;
  /* The fax UI parameter's objects and the metadata accessor's. */
  void* metadata;
  void* translator;
  void* caps_db;
  void* lang_db;
  void* paper_db;
  void* device_db;
  void* media_type_db;
  void* caps_db_event_hook;
  void* gui_event_hook;
  void* render_event_hook;
  void* ui_event_hook;
  void* metadata_options;
  /* The capabilities database. */
  uint32_t update_status;
  void* feature_list;
  void* option_list;
  void* attribute_list;
  const uint16_t* model_name;
  int32_t first_feature_found;
  uint16_t first_feature[kMsvcOrderTextUnits];
  uint16_t first_feature_value[kMsvcOrderTextUnits];
  int32_t first_feature_item_found;
  int32_t reconnect_without_model;
  int32_t update_ext_psz;
  /* The wording store: "linkfoldername", then "coverletter" "_" "to_company". */
  const uint16_t* wording;
  const uint16_t* prefixed_wording;
  const uint16_t* language;
  const uint16_t* fallback_language;
  const uint16_t* language_list;
  int32_t ext_wording_package_without_path;
  /* The paper database: "a4" at 600 by 600 dots per inch in millimetres. */
  const uint16_t* paper_feature;
  const uint16_t* paper_selector;
  int32_t paper_size_found;
  MsvcOrderExtent paper_size;
  int32_t page_size_found;
  MsvcOrderExtent page_size;
  int32_t offset_found;
  MsvcOrderExtent offset;
  const uint16_t* paper_job_cmd;
  int32_t paper_pdl_cmd_found;
  int32_t paper_pdl_cmd;
  int32_t paper_log_id_found;
  int32_t paper_log_id;
  const uint16_t* paper_log_str;
  /* The device-mode database: the device names of both device modes. */
  uint32_t devmode_size;
  int32_t current_devmode_found;
  uint16_t current_devmode_name[32];
  int32_t factory_devmode_found;
  uint16_t factory_devmode_name[32];
  /* The media-type database: "plain". */
  const uint16_t* media_job_cmd;
  const uint16_t* media_pdl_cmd;
  int32_t media_log_id_found;
  uint32_t media_log_ids[2];
  /* The job-code translator: "msvc order" encoded as a stored value and decoded again. */
  int32_t translator_loaded;
  uint32_t encoded_size;
  int32_t decoded_matches;
  int32_t text_translated;
  uint32_t translated_size;
} MsvcOrderAnswers;

#ifdef __cplusplus
}
#endif

#endif
