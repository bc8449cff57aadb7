/*
 * Checks how a JSON list of hook modules becomes callable plug-ins and what callers get when a
 * module, or a function in it, is missing. The tests write the list and the plug-in repository,
 * then create a HookModuleList, which filters the entries and finds them by category or name. The
 * facades for UI, capability and render events sit on top of that list, and the database factory
 * hands them out. SetAnswer sets through the registry what the sample plug-in replies, which lets
 * a test steer a result.
 */
#include "capabilities/hook_modules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/fax_ui_parameter.h"
#include "capabilities/database_factory.h"
#include "capabilities/hook_facades.h"
#include "capabilities/hook_fixture.h"
#include "plugins/ui_event_plugin.h"

namespace faxapi {
namespace {

using testing::ArchiveFile;

// An entry of the hook-module list for the sample plug-in.
std::string Entry(const std::string& hook_name, const std::string& support,
                  const std::string& required = "false", const std::string& file = "tolvfxue.dll") {
  // support and required go in as raw JSON, so a caller writes the quotes itself and can also pass
  // a wrong type such as 1 or "true". hook_name and file land inside quotes and must already be
  // escaped.
  return R"({"hookname": ")" + hook_name + R"(", "filename": ")" + file + R"(", "required": )" +
         required + R"(, "support": [)" + support + "]}";
}

std::string List(const std::string& entries) { return R"({"hookmodules": [)" + entries + "]}"; }

void SetAnswer(const WString& hook_name, DWORD answer) {
  HKEY key = nullptr;
  const WString path = WString(kUiEventPluginKey) + WT("\\") + hook_name;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, WT("Answer"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&answer),
                 sizeof answer);
  RegCloseKey(key);
}

class HookModules : public testing::HookFixture {
 protected:
  void SetUp() override {
    HookFixture::SetUp();
    WriteRepository({PluginEntry("tolvfxue.dll")});
  }
  // The list over the given document text; null when it cannot be made.
  std::unique_ptr<HookModuleList> Make(const std::string& document) {
    WriteHookModules(document);
    return std::unique_ptr<HookModuleList>(
        HookModuleList::Create(config_, &lock_, &options_, printer_.get()));
  }
  static std::vector<WString> Names(const std::vector<HookModule*>& modules) {
    std::vector<WString> names;
    for (const HookModule* module : modules) names.push_back(module->GetHookName());
    return names;
  }
};

TEST_F(HookModules, TheListComesFromTheFirstMemberByName) {
  // "zeta" is written first, but jsoncpp keeps object members sorted by name, so "alpha" is the
  // first member and its two entries form the list.
  const auto list = Make(R"({"zeta": [)" + Entry("Z", R"("uievent")") + R"(], "alpha": [)" +
                         Entry("A", R"("uievent")") + "," + Entry("B", R"("capsdb")") + "]}");
  ASSERT_TRUE(list);
  EXPECT_EQ(Names(list->modules()), (std::vector<WString>{WT("A"), WT("B")}));
  EXPECT_EQ(list->modules()[0]->module_path(),
            WT("C:\\ProgramData\\TOLVA_DRV\\Tolva Fax\\_common\\dlz\\tolvfxue.dll"));
  EXPECT_FALSE(list->modules()[0]->activated());  // nothing loaded before the first event
}

TEST_F(HookModules, NoDocumentNoList) {
  EXPECT_FALSE(Make("{ not json"));
  std::filesystem::remove(DriverFolder() / "md.cfz");
  EXPECT_FALSE(HookModuleList::Create(config_, &lock_, &options_, printer_.get()));
}

TEST_F(HookModules, EntriesWithoutANameOrAFileAreSkipped) {
  // Being required does not save an entry whose file is not in the repository. The four
  // backslashes are two in the JSON text and one in the parsed name, which then points out of the
  // folder.
  const auto list = Make(List(Entry("", R"("uievent")") + "," +
                              Entry("Missing", R"("uievent")", "true", "absent.dll") + "," +
                              Entry("Escaping", R"("uievent")", "false", "..\\\\tolvfxue.dll") +
                              "," + Entry("Kept", R"("uievent")")));
  ASSERT_TRUE(list);
  EXPECT_EQ(Names(list->modules()), std::vector<WString>{WT("Kept")});
}

TEST_F(HookModules, CategoriesMatchExactlyAndNamesFindTheFirst) {
  const auto list =
      Make(List(Entry("One", R"("gui", "render")") + "," + Entry("Two", R"("GUI", 7, "uievent")") +
                "," + Entry("One", R"("capsdb")")));
  ASSERT_TRUE(list);
  std::vector<HookModule*> modules;
  list->GetGuiModules(modules);
  EXPECT_EQ(Names(modules), std::vector<WString>{WT("One")});
  modules.clear();
  list->GetRenderModules(modules);
  EXPECT_EQ(Names(modules), std::vector<WString>{WT("One")});
  modules.clear();
  list->GetUiEventModules(modules);
  EXPECT_EQ(Names(modules), std::vector<WString>{WT("Two")});
  // The number 7 stays in the category list as an empty string, and "GUI" does not count as "gui".
  EXPECT_EQ(list->modules()[1]->GetCategories(),
            (std::vector<WString>{WT("GUI"), WT(""), WT("uievent")}));
  EXPECT_EQ(list->FindModule(WT("One")), list->modules()[0]);
  EXPECT_FALSE(list->FindModule(WT("one")));
  EXPECT_FALSE(list->FindModule(WT("")));
}

TEST_F(HookModules, OnlyTheBooleanTrueMakesAModuleRequired) {
  const auto list = Make(
      List(Entry("A", "", "true") + "," + Entry("B", "", R"("true")") + "," + Entry("C", "", "1")));
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->modules()[0]->required());
  EXPECT_FALSE(list->modules()[1]->required());
  EXPECT_FALSE(list->modules()[2]->required());
}

// The sample plug-in has event 402 only.
TEST_F(HookModules, EventsOfRequiredAndOptionalModules) {
  const auto list = Make(List(Entry("Required", "", "true") + "," + Entry("Optional", "")));
  ASSERT_TRUE(list);
  HookModule* required = list->modules()[0];
  HookModule* optional = list->modules()[1];
  SetAnswer(WT("Required"), 2);  // leaves the status as the host set it
  SetAnswer(WT("Optional"), 2);
  // With the same reply from the plug-in the two modules differ: an untouched status means false
  // for a required module and true for an optional one.
  EXPECT_FALSE(required->Event402(kFaxUIEventText, nullptr));
  EXPECT_TRUE(optional->Event402(kFaxUIEventText, nullptr));
  EXPECT_TRUE(required->activated());
  // Without the function: 202 follows the flag, 400 answers yes, results are 0.
  EXPECT_FALSE(required->Event202(1, 2, 3, 4, 5));
  EXPECT_TRUE(optional->Event202(1, 2, 3, 4, 5));
  EXPECT_TRUE(required->Event400(1, 2));
  EXPECT_EQ(required->Event103(1, 2), 0);
  // The plug-in lacks these functions, yet the caller's status is still written: 0 becomes 2, then
  // 4.
  std::int32_t status = 0;
  required->Event300(&status);
  EXPECT_EQ(status, 2);
  optional->Event200(&status);
  EXPECT_EQ(status, 4);
}

TEST_F(HookModules, FacadesWithoutModulesAnswerTheirDefaults) {
  const auto list = Make(List(Entry("Render", R"("render")")));
  ASSERT_TRUE(list);
  // The facades are made from the list, so they are declared after it and destroyed before it.
  const ModuleObjectPtr<UiEventHook> ui(UiEventHook::Create(list.get()));
  const ModuleObjectPtr<CapsDBEventHook> caps(CapsDBEventHook::Create(list.get()));
  const ModuleObjectPtr<RenderEventHook> render(RenderEventHook::Create(list.get()));
  ASSERT_TRUE(ui && caps && render);
  EXPECT_FALSE(UiEventHook::Create(nullptr));
  EXPECT_TRUE(ui->Notify(kFaxUIEventText, nullptr));
  EXPECT_EQ(caps->GetModuleNames(), nullptr);
  EXPECT_EQ(caps->Event102(WT("Nobody")), 0);
  // An unknown name gives the default 1, while the known module "Render" without this function
  // gives 0 below, so the two results tell the cases apart.
  EXPECT_EQ(caps->Event103(WT("Nobody"), 1, 2), 1);
  EXPECT_EQ(caps->Event104(WT("Nobody"), 1), 0);
  // A module listed only under "render" is reached by its name; it has no event 103.
  EXPECT_EQ(caps->Event103(WT("Render"), 1, 2), 0);
  EXPECT_TRUE(render->Event202(1, 2, 3, 4, 5));
}

TEST_F(HookModules, TheModuleNamesOfTheCapsDBModules) {
  const auto list = Make(List(Entry("First", R"("capsdb")") + "," + Entry("Other", R"("gui")") +
                              "," + Entry("Second", R"("capsdb")")));
  ASSERT_TRUE(list);
  const ModuleObjectPtr<CapsDBEventHook> caps(CapsDBEventHook::Create(list.get()));
  // The names form a linked list in the order of the entries, without "Other". It has to be given
  // back through FreeModuleNames while the facade still exists.
  HookModuleName* names = caps->GetModuleNames();
  ASSERT_TRUE(names && names->next);
  EXPECT_EQ(WString(names->text), WT("First"));
  EXPECT_EQ(WString(names->next->text), WT("Second"));
  EXPECT_EQ(names->next->next, nullptr);
  caps->FreeModuleNames(names);
}

TEST_F(HookModules, TheFactoryTriesAMissingListAgain) {
  std::unique_ptr<DatabaseFactoryIF> factory(
      DatabaseFactoryIF::Create(config_, &lock_, printer_.get(), &options_, nullptr));
  ASSERT_TRUE(factory);
  // No document exists yet, so both hooks are null. That failure must not be remembered: once the
  // list is written, the same factory makes the hooks, and a repeated request returns the same
  // UiEventHook.
  EXPECT_FALSE(factory->GetUiEventHook());
  EXPECT_FALSE(factory->GetGuiEventHook());
  WriteHookModules(List(Entry("Ui", R"("uievent")")));
  UiEventHook* ui = factory->GetUiEventHook();
  ASSERT_TRUE(ui);
  EXPECT_EQ(factory->GetUiEventHook(), ui);
  EXPECT_TRUE(factory->GetCapsDBEventHook());
  EXPECT_TRUE(factory->GetRenderEventHook());
  EXPECT_TRUE(factory->GetGuiEventHook());
  SetAnswer(WT("Ui"), 1);
  // The answer 1 turns the result to false even though the module is optional, which shows that
  // the plug-in was reached.
  EXPECT_FALSE(ui->Notify(kFaxUIEventText, nullptr));
}

TEST(FaxUIParameterTest, HoldsItsPointersAndAStoredValue) {
  int metadata_stand_in = 0;
  // Just the address of the int matters: the object stores and returns the pointer, and must not
  // call through it in its constructor.
  FaxUIParameter parameter(reinterpret_cast<MetaDataIF*>(&metadata_stand_in), nullptr);
  EXPECT_EQ(parameter.GetMetaData(), reinterpret_cast<MetaDataIF*>(&metadata_stand_in));
  EXPECT_EQ(parameter.GetTranslator(), nullptr);
  EXPECT_EQ(parameter.GetExtra1(), nullptr);
  EXPECT_EQ(parameter.GetExtra2(), nullptr);
  EXPECT_EQ(parameter.GetExtra3(), nullptr);
  EXPECT_EQ(parameter.GetStoredValue(), nullptr);
  int value = 0;
  parameter.SetStoredValue(&value);
  EXPECT_EQ(parameter.GetStoredValue(), &value);
}

}  // namespace
}  // namespace faxapi
