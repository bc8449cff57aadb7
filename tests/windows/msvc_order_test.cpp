// The plug-in written in C on Windows: a hook module hands it the objects a session hands a
// "uievent" plug-in (ActivateHook's lock, options and printer; the fax UI parameter with the
// metadata accessor and the job-code translator), it calls each through MSVC's slot order, and
// its answers are held against what the objects answer this library directly. The printer is on
// Wine's spooler and no driver is installed, so the databases answer what they answer without
// one.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "api/fax_ui_parameter.h"
#include "capabilities/capsdb_if.h"
#include "capabilities/device_db.h"
#include "capabilities/hook_facades.h"
#include "capabilities/hook_modules.h"
#include "capabilities/hook_plugin.h"
#include "capabilities/lang_db.h"
#include "capabilities/media_type_db.h"
#include "capabilities/metadata.h"
#include "capabilities/paper_db.h"
#include "core/callback_buffer.h"
#include "core/module_lock.h"
#include "core/platform.h"
#include "core/printer_handle.h"
#include "jobcode/job_code_translator.h"
#include "plugins/msvc_order_answers.h"
#include "wine_printer.h"

namespace faxapi::testing {
namespace {

// The text of units, "(null)" for none.
WString Text(const std::uint16_t* units) {
  if (!units) return WT("(null)");
  WString text;
  for (; *units; ++units) text.push_back(static_cast<WCHAR>(*units));
  return text;
}
WString Text(const WCHAR* units) { return units ? WString(units) : WString(WT("(null)")); }

WString OwnFolder() {
  WCHAR path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  WString folder(path);
  return folder.substr(0, folder.find_last_of(WT('\\')) + 1);
}

TEST(MsvcOrderPlugin, CallsTheHostObjectsInMsvcSlotOrder) {
  const WinePrinter fax(L"faxapi msvc order");
  ASSERT_TRUE(fax.error().empty()) << std::string(fax.error().begin(), fax.error().end());
  const std::unique_ptr<PrinterHandle> printer(PrinterHandle::Create(L"faxapi msvc order"));
  ASSERT_TRUE(printer);
  const HMODULE config = GetModuleHandleW(nullptr);
  ModuleLock lock;
  MetaDataOptions options;
  const std::unique_ptr<MetaData> metadata(
      MetaData::Create(config, &lock, printer.get(), &options, nullptr));
  const std::unique_ptr<JobCodeTranslator> translator(JobCodeTranslator::Create(config));
  ASSERT_TRUE(metadata && translator);
  FaxUIParameter parameter(metadata.get(), translator.get());

  const WString path = OwnFolder() + WT("tolvfxuc.dll");
  const std::unique_ptr<HookModule> module(HookModule::Create(WT("MsvcOrder"), path, WT("TELDOC"),
                                                              {WT("uievent")}, true, config, &lock,
                                                              &options, printer.get()));
  ASSERT_TRUE(module);
  ASSERT_TRUE(module->Event402(kFaxUIEventText, &parameter));

  const HMODULE plugin = GetModuleHandleW(path.c_str());
  ASSERT_NE(plugin, nullptr);
  const auto get_answers = reinterpret_cast<const MsvcOrderAnswers* (*)()>(
      reinterpret_cast<void (*)()>(GetProcAddress(plugin, "GetMsvcOrderAnswers")));
  ASSERT_NE(get_answers, nullptr);
  const MsvcOrderAnswers& answers = *get_answers();
  EXPECT_EQ(answers.failed_check, 0);

  EXPECT_EQ(answers.lock, &lock);
  EXPECT_EQ(answers.options, &options);
  EXPECT_EQ(answers.option_flags, MetaDataOptions::kSessionFlags);
  EXPECT_EQ(answers.printer, printer.get());
  EXPECT_EQ(answers.printer_handle, printer->GetHandle());
  EXPECT_EQ(answers.access_mode, 0);
  EXPECT_FALSE(answers.full_access);
  EXPECT_EQ(Text(answers.printer_name), WT("faxapi msvc order"));
  EXPECT_EQ(Text(answers.given_name), Text(printer->GetGivenName()));
  EXPECT_EQ(Text(answers.driver_name), Text(printer->GetDriverName()));
  EXPECT_EQ(Text(answers.full_name), Text(printer->GetFullName()));
  EXPECT_EQ(Text(answers.server_qualified_name), Text(printer->GetServerQualifiedName()));

  EXPECT_EQ(answers.metadata, static_cast<MetaDataIF*>(metadata.get()));
  EXPECT_EQ(answers.translator, translator.get());
  EXPECT_EQ(answers.metadata_options, &options);
  const std::vector<std::pair<void*, void*>> objects = {
      {answers.caps_db, metadata->GetCapsDB()},
      {answers.lang_db, metadata->GetLangDB()},
      {answers.paper_db, metadata->GetPaperDB()},
      {answers.device_db, metadata->GetDeviceDB()},
      {answers.media_type_db, metadata->GetMediaTypeDB()},
      {answers.caps_db_event_hook, metadata->GetCapsDBEventHook()},
      {answers.gui_event_hook, metadata->GetGuiEventHook()},
      {answers.render_event_hook, metadata->GetRenderEventHook()},
      {answers.ui_event_hook, metadata->GetUiEventHook()}};
  for (std::size_t i = 0; i < objects.size(); ++i) {
    EXPECT_EQ(objects[i].first, objects[i].second) << i;
  }

  // Without a driver the capabilities database stays unconnected: an update answers 6.
  CapsDBIF* caps = metadata->GetCapsDB();
  ASSERT_TRUE(caps);
  EXPECT_EQ(answers.update_status, 6u);
  EXPECT_EQ(answers.update_status, caps->DoUpdateNow(false));
  EXPECT_EQ(answers.feature_list, caps->GetFeatureNameList());
  EXPECT_EQ(answers.option_list, caps->GetOptionNameList());
  EXPECT_EQ(answers.attribute_list, caps->GetAttributeNameList());
  EXPECT_EQ(Text(answers.model_name), Text(caps->GetModelName()));
  EXPECT_EQ(answers.reconnect_without_model, caps->Reconnect(nullptr));

  LangDB* lang = metadata->GetLangDB();
  ASSERT_TRUE(lang);
  EXPECT_EQ(Text(answers.wording), Text(lang->GetWording(WT("linkfoldername"), 0)));
  EXPECT_EQ(Text(answers.prefixed_wording),
            Text(lang->GetWordingWithPrefix(WT("coverletter"), WT("to_company"), 0)));
  EXPECT_EQ(Text(answers.language), Text(lang->GetLanguage()));
  EXPECT_EQ(Text(answers.fallback_language), Text(lang->GetFallbackLanguage()));
  EXPECT_EQ(Text(answers.language_list), Text(lang->GetLanguageList()));

  PaperDB* paper = metadata->GetPaperDB();
  ASSERT_TRUE(paper);
  EXPECT_EQ(Text(answers.paper_feature), Text(paper->GetFeature()));
  EXPECT_EQ(Text(answers.paper_job_cmd), Text(paper->GetJobCmd(WT("a4"))));
  PaperExtent extent{};
  EXPECT_EQ(answers.paper_size_found != 0,
            paper->GetPaperSize(&extent, nullptr, WT("a4"), kPaperUnitMillimetre, 600, 600));

  // The size is the one answer that does not need the driver.
  DeviceDB* device = metadata->GetDeviceDB();
  ASSERT_TRUE(device);
  EXPECT_EQ(answers.devmode_size, device->GetDevmodeSize());
  std::vector<BYTE> devmode(device->GetDevmodeSize());
  EXPECT_EQ(answers.current_devmode_found != 0, device->GetCurrentDevmode(devmode.data()));
  EXPECT_EQ(answers.factory_devmode_found != 0, device->GetFactoryDevmode(devmode.data()));

  MediaTypeDB* media = metadata->GetMediaTypeDB();
  ASSERT_TRUE(media);
  EXPECT_EQ(Text(answers.media_job_cmd), Text(media->GetJobCmd(WT("plain"))));
  EXPECT_EQ(Text(answers.media_pdl_cmd), Text(media->GetPdlCmd(WT("plain"))));

  // No job-code module either: every translation answers nothing, in both callers' ways.
  EXPECT_EQ(answers.translator_loaded != 0, translator->Load());
  const CallbackBuffer secret(
      std::vector<std::uint8_t>{'m', 's', 'v', 'c', ' ', 'o', 'r', 'd', 'e', 'r'});
  EXPECT_EQ(answers.encoded_size, translator->EncodeStoredValue(secret).size);
  CallbackBuffer output;
  EXPECT_EQ(answers.text_translated != 0, translator->TranslateText("msvc order", output));
}

}  // namespace
}  // namespace faxapi::testing
