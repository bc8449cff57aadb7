/*
 * Loads copies of one sample DLL under various names and folders and checks the INI path derived
 * from each module's own path. Values read from that INI file are then joined to the module's
 * folder to give the configured files. Because everything starts from the path of the loaded
 * module, renaming the copy is enough to reach another INI file. The ModuleIni fixture keeps one
 * module loaded and lets each test write the INI file that belongs to it.
 */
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
  // Both arguments have to name the same file, once as the host sees it and once through the
  // ScopedMachine's drives. The tests create the machine first, so the module is freed while the
  // machine still stands.
  LoadedModule(const fs::path& host, const WString& windows_path) {
    fs::create_directories(host.parent_path());
    fs::copy_file(fs::path(FAXAPI_SAMPLE_DRIVER_DIR) / "tolvfxui.dll", host,
                  fs::copy_options::overwrite_existing);
    // A failed load leaves null, which the destructor skips; tests check get() before they rely on
    // it.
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
                      WT("D:\\drv\\drvcfgxy.dll"));
  ASSERT_NE(module.get(), nullptr);
  EXPECT_EQ(ModuleFilePath(module.get()), WT("D:\\drv\\drvcfgxy.dll"));
  EXPECT_EQ(ModuleDirectory(module.get()), WT("D:\\drv\\"));
  EXPECT_EQ(ModuleFileName(module.get()), WT("drvcfgxy.dll"));
  EXPECT_EQ(ModuleStem(module.get()), WT("drvcfgxy"));
  // The last two characters of the stem give way to "cl": drvcfgxy becomes drvcfgcl.
  EXPECT_EQ(ModuleIniPath(module.get()), WT("D:\\drv\\drvcfgcl.ini"));
}

TEST(ModulePaths, IniFileNameFollowsTheStem) {
  ScopedMachine machine;
  struct Case {
    const char* file;
    const WCHAR* ini;
  };
  // A stem needs more than two characters: abc keeps a and gives acl.ini, while ab falls back to
  // tolvekcl.ini, as do an empty stem and a name without extension. Only the last extension is
  // dropped, so a.b.c.dll has the stem a.b.c, loses ".c" and gives a.bcl.ini.
  for (const Case& c :
       {Case{"ab.dll", WT("tolvekcl.ini")}, Case{"abc.dll", WT("acl.ini")},
        Case{"a.b.c.dll", WT("a.bcl.ini")}, Case{"noextension", WT("tolvekcl.ini")},
        Case{".dll", WT("tolvekcl.ini")}, Case{"tolvfxui.dll", WT("tolvfxcl.ini")}}) {
    SCOPED_TRACE(c.file);
    WString windows_path = WT("C:\\drv\\");
    for (const char* p = c.file; *p; ++p) windows_path += static_cast<WCHAR>(*p);
    LoadedModule module(machine.drive_c() / "drv" / c.file, windows_path);
    ASSERT_NE(module.get(), nullptr);
    EXPECT_EQ(ModuleIniPath(module.get()), WT("C:\\drv\\") + WString(c.ini));
  }
}

TEST(ModulePaths, PathThatFillsTheBufferIsNoPath) {
  ScopedMachine machine;
  // C:\ + folder + \ + name: 259 units fit with their NUL, 260 do not.
  const WString folder(240, WT('f'));
  for (const std::size_t length : {std::size_t{259}, std::size_t{260}}) {
    // Takes off the drive, folder, separator and extension: 259 - 3 - 240 - 1 - 4 leaves 11
    // characters, and 260 leaves 12.
    const WString name(length - 3 - folder.size() - 1 - 4, WT('n'));
    const WString path = WT("C:\\") + folder + WT("\\") + name + WT(".dll");
    ASSERT_EQ(path.size(), length);
    LoadedModule module(machine.drive_c() / std::string(folder.size(), 'f') /
                            (std::string(name.size(), 'n') + ".dll"),
                        path);
    ASSERT_NE(module.get(), nullptr);
    // The module loads at both lengths; only asking for its path fails at 260, where a cut path
    // would otherwise pass for a real one.
    EXPECT_EQ(ModuleFilePath(module.get()), length == 259 ? path : WT(""));
    EXPECT_EQ(ModuleIniPath(module.get()).empty(), length == 260);
    EXPECT_EQ(ResolveIniPath(module.get(), WT("Archive_FileName"), WT("common_scope")).empty(),
              length == 260);
  }
}

TEST(ModulePaths, NullModuleGivesEmptyPaths) {
  // GetModuleFileNameW takes a null module to mean the running executable; here null gives no path
  // at all.
  EXPECT_EQ(ModuleIniPath(nullptr), WT(""));
  EXPECT_EQ(ReadModuleIni(nullptr, WT("Archive_FileName"), WT("common_scope")), WT(""));
  EXPECT_EQ(ResolveIniPath(nullptr, WT("Archive_FileName"), WT("common_scope")), WT(""));
  EXPECT_EQ(GetConfiguredFilePath(nullptr, kMetadataArchive), WT(""));
  EXPECT_EQ(ModuleFilePath(reinterpret_cast<HMODULE>(0x10)), WT(""));  // not a module
}

class ModuleIni : public ::testing::Test {
 protected:
  ModuleIni() : module_(machine_.drive_c() / "drv" / "drvcfgxy.dll", WT("C:\\drv\\drvcfgxy.dll")) {}

  void WriteIni(const std::string& text) {
    WriteText(machine_.drive_c() / "drv" / "drvcfgcl.ini", text);
  }

  // Has to be declared before module_, whose initialiser uses drive_c(); members are also
  // destroyed in reverse, so the module goes first.
  ScopedMachine machine_;
  LoadedModule module_;
};

TEST_F(ModuleIni, ValuesResolveAgainstTheModulesFolder) {
  // The spaces around the first equals sign and the quotes around the plugin name are not part of
  // the values expected below.
  WriteIni(
      "[common_scope]\n"
      "Archive_FileName = meta\\archive.cfz\n"
      "Plugin_Repository_Filename=\"plugins.dlz\"\n"
      "Empty=\n"
      "[ui_scope]\n"
      "MachineImage_FileName=machine.png\n");
  HMODULE module = module_.get();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(ReadModuleIni(module, WT("archive_filename"), WT("COMMON_SCOPE")),
            WT("meta\\archive.cfz"));
  EXPECT_EQ(GetConfiguredFilePath(module, kMetadataArchive), WT("C:\\drv\\meta\\archive.cfz"));
  EXPECT_EQ(GetConfiguredFilePath(module, kPluginRepository), WT("C:\\drv\\plugins.dlz"));
  EXPECT_EQ(GetConfiguredFilePath(module, kMachineImage), WT("C:\\drv\\machine.png"));
  // Numbers outside the known kinds, on either side, give an empty path rather than the folder.
  EXPECT_EQ(GetConfiguredFilePath(module, 3), WT(""));
  EXPECT_EQ(GetConfiguredFilePath(module, -1), WT(""));
  // A missing or empty value leaves the folder itself.
  EXPECT_EQ(ResolveIniPath(module, WT("Missing"), WT("common_scope")), WT("C:\\drv\\"));
  EXPECT_EQ(ResolveIniPath(module, WT("Empty"), WT("common_scope")), WT("C:\\drv\\"));
  // The key exists, but in the other section, and the lookup does not go on to search there.
  EXPECT_EQ(ResolveIniPath(module, WT("Archive_FileName"), WT("ui_scope")), WT("C:\\drv\\"));
  // GetPrivateProfileStringW answers a null key or section with a list of names; here it gives
  // empty text.
  EXPECT_EQ(ResolveIniPath(module, nullptr, WT("common_scope")), WT(""));
  EXPECT_EQ(ReadModuleIni(module, nullptr, WT("common_scope")), WT(""));
  EXPECT_EQ(ReadModuleIni(module, WT("Archive_FileName"), nullptr), WT(""));
}

TEST_F(ModuleIni, LongValuesAreCutTo259Units) {
  WriteIni("[common_scope]\nArchive_FileName=" + std::string(300, 'a') + "\n");
  // 259 units and a NUL fill a buffer of 260; the remaining 41 characters are dropped without an
  // error.
  EXPECT_EQ(ReadModuleIni(module_.get(), WT("Archive_FileName"), WT("common_scope")),
            WString(259, WT('a')));
}

TEST_F(ModuleIni, MissingIniFileGivesTheFolder) {
  EXPECT_EQ(ReadModuleIni(module_.get(), WT("Archive_FileName"), WT("common_scope")), WT(""));
  // The result is not empty, so a caller cannot take a non-empty path as proof that a file is
  // configured.
  EXPECT_EQ(GetConfiguredFilePath(module_.get(), kMetadataArchive), WT("C:\\drv\\"));
}

TEST(SampleDriverIni, NamesTheDriversFiles) {
  ScopedMachine machine;
  const fs::path folder = machine.drive_c() / "drv";
  fs::create_directories(folder);
  // The two must lie side by side: the stem tolvfxui leads to tolvfxcl.ini in the module's own
  // folder.
  for (const char* name : {"tolvfxui.dll", "tolvfxcl.ini"}) {
    fs::copy_file(fs::path(FAXAPI_SAMPLE_DRIVER_DIR) / name, folder / name);
  }
  HMODULE module = LoadLibraryW(WT("C:\\drv\\tolvfxui.dll"));
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(GetConfiguredFilePath(module, kMetadataArchive), WT("C:\\drv\\tolvfxmd.cfz"));
  EXPECT_EQ(GetConfiguredFilePath(module, kPluginRepository), WT("C:\\drv\\tolvfxpl.dlz"));
  EXPECT_EQ(GetConfiguredFilePath(module, kMachineImage), WT("C:\\drv\\tolvfxmi.png"));
  EXPECT_EQ(ResolveIniPath(module, WT("CapsDB_DllName"), WT("common_scope")),
            WT("C:\\drv\\tolvfxdb.dll"));
  EXPECT_EQ(ResolveIniPath(module, WT("JobCode_DllName"), WT("common_scope")),
            WT("C:\\drv\\tolvfxjc.dll"));
  EXPECT_EQ(ResolveIniPath(module, WT("TrackID_DllName"), WT("gr_scope")),
            WT("C:\\drv\\tolvfxti.dll"));
  FreeLibrary(module);
}

}  // namespace
}  // namespace faxapi
