#include "core/module_ini.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/scoped_machine.h"

namespace faxapi {
namespace {

namespace fs = std::filesystem;
using testing::ScopedMachine;

// Copies the sample configuration module to host folder / name and loads it by windows_path.
class LoadedModule {
 public:
  LoadedModule(const fs::path& host, const std::u16string& windows_path) {
    fs::create_directories(host.parent_path());
    fs::copy_file(fs::path(FAXAPI_SAMPLE_DRIVER_DIR) / "tolvfxui.dll", host,
                  fs::copy_options::overwrite_existing);
    module_ = LoadLibraryW(windows_path.c_str());
  }
  ~LoadedModule() {
    if (module_) FreeLibrary(module_);
  }
  HMODULE get() const { return module_; }

 private:
  HMODULE module_ = nullptr;
};

void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

TEST(ModulePaths, PartsOfTheModulePath) {
  ScopedMachine machine;
  LoadedModule module(machine.folder() / "drive_d" / "drv" / "drvcfgxy.dll",
                      u"D:\\drv\\drvcfgxy.dll");
  ASSERT_NE(module.get(), nullptr);
  EXPECT_EQ(ModuleFilePath(module.get()), u"D:\\drv\\drvcfgxy.dll");
  EXPECT_EQ(ModuleDirectory(module.get()), u"D:\\drv\\");
  EXPECT_EQ(ModuleFileName(module.get()), u"drvcfgxy.dll");
  EXPECT_EQ(ModuleStem(module.get()), u"drvcfgxy");
  EXPECT_EQ(ModuleIniPath(module.get()), u"D:\\drv\\drvcfgcl.ini");
}

TEST(ModulePaths, IniFileNameFollowsTheStem) {
  ScopedMachine machine;
  struct Case {
    const char* file;
    const char16_t* ini;
  };
  for (const Case& c : {Case{"ab.dll", u"tolvekcl.ini"}, Case{"abc.dll", u"acl.ini"},
                        Case{"a.b.c.dll", u"a.bcl.ini"}, Case{"noextension", u"tolvekcl.ini"},
                        Case{".dll", u"tolvekcl.ini"}, Case{"tolvfxui.dll", u"tolvfxcl.ini"}}) {
    SCOPED_TRACE(c.file);
    std::u16string windows_path = u"C:\\drv\\";
    for (const char* p = c.file; *p; ++p) windows_path += static_cast<char16_t>(*p);
    LoadedModule module(machine.drive_c() / "drv" / c.file, windows_path);
    ASSERT_NE(module.get(), nullptr);
    EXPECT_EQ(ModuleIniPath(module.get()), u"C:\\drv\\" + std::u16string(c.ini));
  }
}

TEST(ModulePaths, PathThatFillsTheBufferIsNoPath) {
  ScopedMachine machine;
  // C:\ + folder + \ + name: 259 units fit with their NUL, 260 do not.
  const std::u16string folder(240, u'f');
  for (const std::size_t length : {std::size_t{259}, std::size_t{260}}) {
    const std::u16string name(length - 3 - folder.size() - 1 - 4, u'n');
    const std::u16string path = u"C:\\" + folder + u"\\" + name + u".dll";
    ASSERT_EQ(path.size(), length);
    LoadedModule module(machine.drive_c() / std::string(folder.size(), 'f') /
                            (std::string(name.size(), 'n') + ".dll"),
                        path);
    ASSERT_NE(module.get(), nullptr);
    EXPECT_EQ(ModuleFilePath(module.get()), length == 259 ? path : u"");
    EXPECT_EQ(ModuleIniPath(module.get()).empty(), length == 260);
    EXPECT_EQ(ResolveIniPath(module.get(), u"Archive_FileName", u"common_scope").empty(),
              length == 260);
  }
}

TEST(ModulePaths, NullModuleGivesEmptyPaths) {
  EXPECT_EQ(ModuleIniPath(nullptr), u"");
  EXPECT_EQ(ReadModuleIni(nullptr, u"Archive_FileName", u"common_scope"), u"");
  EXPECT_EQ(ResolveIniPath(nullptr, u"Archive_FileName", u"common_scope"), u"");
  EXPECT_EQ(GetConfiguredFilePath(nullptr, kMetadataArchive), u"");
  EXPECT_EQ(ModuleFilePath(reinterpret_cast<HMODULE>(0x10)), u"");  // not a module
}

class ModuleIni : public ::testing::Test {
 protected:
  ModuleIni() : module_(machine_.drive_c() / "drv" / "drvcfgxy.dll", u"C:\\drv\\drvcfgxy.dll") {}

  void WriteIni(const std::string& text) {
    WriteText(machine_.drive_c() / "drv" / "drvcfgcl.ini", text);
  }

  ScopedMachine machine_;
  LoadedModule module_;
};

TEST_F(ModuleIni, ValuesResolveAgainstTheModulesFolder) {
  WriteIni(
      "[common_scope]\n"
      "Archive_FileName = meta\\archive.cfz\n"
      "Plugin_Repository_Filename=\"plugins.dlz\"\n"
      "Empty=\n"
      "[ui_scope]\n"
      "MachineImage_FileName=machine.png\n");
  HMODULE module = module_.get();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(ReadModuleIni(module, u"archive_filename", u"COMMON_SCOPE"), u"meta\\archive.cfz");
  EXPECT_EQ(GetConfiguredFilePath(module, kMetadataArchive), u"C:\\drv\\meta\\archive.cfz");
  EXPECT_EQ(GetConfiguredFilePath(module, kPluginRepository), u"C:\\drv\\plugins.dlz");
  EXPECT_EQ(GetConfiguredFilePath(module, kMachineImage), u"C:\\drv\\machine.png");
  EXPECT_EQ(GetConfiguredFilePath(module, 3), u"");
  EXPECT_EQ(GetConfiguredFilePath(module, -1), u"");
  // A missing or empty value leaves the folder itself.
  EXPECT_EQ(ResolveIniPath(module, u"Missing", u"common_scope"), u"C:\\drv\\");
  EXPECT_EQ(ResolveIniPath(module, u"Empty", u"common_scope"), u"C:\\drv\\");
  EXPECT_EQ(ResolveIniPath(module, u"Archive_FileName", u"ui_scope"), u"C:\\drv\\");
  EXPECT_EQ(ResolveIniPath(module, nullptr, u"common_scope"), u"");
  EXPECT_EQ(ReadModuleIni(module, nullptr, u"common_scope"), u"");
  EXPECT_EQ(ReadModuleIni(module, u"Archive_FileName", nullptr), u"");
}

TEST_F(ModuleIni, LongValuesAreCutTo259Units) {
  WriteIni("[common_scope]\nArchive_FileName=" + std::string(300, 'a') + "\n");
  EXPECT_EQ(ReadModuleIni(module_.get(), u"Archive_FileName", u"common_scope"),
            std::u16string(259, u'a'));
}

TEST_F(ModuleIni, MissingIniFileGivesTheFolder) {
  EXPECT_EQ(ReadModuleIni(module_.get(), u"Archive_FileName", u"common_scope"), u"");
  EXPECT_EQ(GetConfiguredFilePath(module_.get(), kMetadataArchive), u"C:\\drv\\");
}

TEST(SampleDriverIni, NamesTheDriversFiles) {
  ScopedMachine machine;
  const fs::path folder = machine.drive_c() / "drv";
  fs::create_directories(folder);
  for (const char* name : {"tolvfxui.dll", "tolvfxcl.ini"}) {
    fs::copy_file(fs::path(FAXAPI_SAMPLE_DRIVER_DIR) / name, folder / name);
  }
  HMODULE module = LoadLibraryW(u"C:\\drv\\tolvfxui.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(GetConfiguredFilePath(module, kMetadataArchive), u"C:\\drv\\tolvfxmd.cfz");
  EXPECT_EQ(GetConfiguredFilePath(module, kPluginRepository), u"C:\\drv\\tolvfxpl.dlz");
  EXPECT_EQ(GetConfiguredFilePath(module, kMachineImage), u"C:\\drv\\tolvfxmi.png");
  EXPECT_EQ(ResolveIniPath(module, u"CapsDB_DllName", u"common_scope"), u"C:\\drv\\tolvfxdb.dll");
  EXPECT_EQ(ResolveIniPath(module, u"JobCode_DllName", u"common_scope"), u"C:\\drv\\tolvfxjc.dll");
  EXPECT_EQ(ResolveIniPath(module, u"TrackID_DllName", u"gr_scope"), u"C:\\drv\\tolvfxti.dll");
  FreeLibrary(module);
}

}  // namespace
}  // namespace faxapi
