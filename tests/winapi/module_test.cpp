#ifndef _WIN32
#include <elf.h>
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/platform.h"
#include "support/scoped_machine.h"
#include "support/wine_differences.h"

namespace {

namespace fs = std::filesystem;
using faxapi::testing::ScopedMachine;
using faxapi::testing::ScopedSearchFolders;

using ValueFunction = int (*)();

ValueFunction AsValueFunction(FARPROC proc) {
  return reinterpret_cast<ValueFunction>(reinterpret_cast<void (*)()>(proc));
}

// The test sibling module and its dependency, copied into C:\Drv\Sibling.
class SiblingModule : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = machine_.drive_c() / "Drv" / "Sibling";
    fs::create_directories(folder_);
    for (const char* name : {"tolvsib.dll", "tolvsibd.dll"}) {
      std::error_code error;
      fs::copy_file(fs::path(FAXAPI_TEST_SIBLING_DIR) / name, folder_ / name,
                    fs::copy_options::overwrite_existing, error);
      if (error) {
        FAXAPI_SKIP_ON_WINE("freeing a module whose load failed for its dependency (its file "
                            "stays in use)");
      }
      ASSERT_FALSE(error) << error.message();
    }
  }

  static int Call(HMODULE module, const char* name) {
    auto function = AsValueFunction(GetProcAddress(module, name));
    return function ? function() : -1;
  }

  ScopedMachine machine_;
  fs::path folder_;
};

TEST_F(SiblingModule, SameFileGivesSameCountedHandle) {
  HMODULE first =
      LoadLibraryExW(WT("C:\\Drv\\Sibling\\tolvsib.dll"), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_NE(first, nullptr);
  HMODULE second = LoadLibraryW(WT("c:\\drv\\SIBLING\\TolvSib.dll"));  // loaded already: no search
  EXPECT_EQ(second, first);

  WCHAR path[MAX_PATH] = {};
  EXPECT_EQ(GetModuleFileNameW(first, path, MAX_PATH), 26u);
  EXPECT_EQ(faxapi::WString(path), WT("C:\\Drv\\Sibling\\tolvsib.dll"));

  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(Call(first, "SiblingValue"), 42);  // one reference left
  EXPECT_TRUE(FreeLibrary(second));
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(first, "SiblingValue"), nullptr);
  FAXAPI_EXPECT_EQ_TODO_WINE(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE),
                             "a freed module's handle is not found (ERROR_MOD_NOT_FOUND)");
  EXPECT_FALSE(FreeLibrary(first));
}

TEST_F(SiblingModule, ModuleFileNameIsCutToTheBuffer) {
  HMODULE module =
      LoadLibraryExW(WT("C:\\Drv\\Sibling\\tolvsib.dll"), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_NE(module, nullptr);
  WCHAR path[8];
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameW(module, path, 8), 8u);
  // Windows cuts the name to the buffer with its terminator and says so; Wine fills the buffer
  // without a terminator, as Windows XP did.
  FAXAPI_EXPECT_EQ_TODO_WINE(faxapi::WString(path, 8), faxapi::WString(WT("C:\\Drv\\\0"), 8),
                             "the cut name has no terminator");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  FreeLibrary(module);
}

// Last of its fixture: under Wine the module of the failed loads keeps its file in use.
TEST_F(SiblingModule, DependencyInItsFolderIsFoundOnlyWithTheAlteredSearchPath) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(WT("C:\\Drv\\Sibling\\tolvsib.dll")), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryExW(WT("C:\\Drv\\Sibling\\tolvsib.dll"), nullptr, 0), nullptr);

  HMODULE module =
      LoadLibraryExW(WT("C:\\Drv\\Sibling\\tolvsib.dll"), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(Call(module, "SiblingValue"), 42);
  EXPECT_TRUE(FreeLibrary(module));

  // Once the module is freed its dependency is gone again.
  EXPECT_EQ(LoadLibraryW(WT("C:\\Drv\\Sibling\\tolvsib.dll")), nullptr);
}

TEST(Modules, MissingOrForeignFilesDoNotLoad) {
  ScopedMachine machine;
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(WT("C:\\Drv\\none.dll")), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  fs::create_directories(machine.drive_c() / "Drv");
  std::ofstream(machine.drive_c() / "Drv" / "text.dll") << "not a module";
  EXPECT_EQ(LoadLibraryExW(WT("C:\\Drv\\text.dll"), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH), nullptr);
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
}

// The stand-in's loader reads ELF modules.
#ifndef _WIN32
// A copy of an ELF module whose dynamic segment (huge_segment) or string table claims a
// terabyte.
void WriteWithHugeSize(const fs::path& from, const fs::path& to, bool huge_segment) {
  constexpr std::uint64_t kTerabyte = std::uint64_t{1} << 40;
  std::ifstream in(from, std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Elf64_Ehdr header;
  std::memcpy(&header, image.data(), sizeof header);
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    const std::size_t place = header.e_phoff + i * sizeof(Elf64_Phdr);
    Elf64_Phdr segment;
    std::memcpy(&segment, image.data() + place, sizeof segment);
    if (segment.p_type != PT_DYNAMIC) continue;
    for (std::size_t at = segment.p_offset;
         at + sizeof(Elf64_Dyn) <= segment.p_offset + segment.p_filesz; at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry;
      std::memcpy(&entry, image.data() + at, sizeof entry);
      if (entry.d_tag != DT_STRSZ || huge_segment) continue;
      entry.d_un.d_val = kTerabyte;
      std::memcpy(image.data() + at, &entry, sizeof entry);
    }
    if (huge_segment) {
      segment.p_filesz = kTerabyte;
      std::memcpy(image.data() + place, &segment, sizeof segment);
    }
  }
  std::ofstream(to, std::ios::binary) << image;
}

// A module rewritten in place after it was loaded and freed: its new dependency list counts.
TEST_F(SiblingModule, TheDependenciesOfAModuleRewrittenInPlaceAreReadAgain) {
  fs::copy_file(folder_ / "tolvsibd.dll", folder_ / "lib.dll");
  // Long enough ago that the file's times alone would tell a later change.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  for (int load = 0; load < 2; ++load) {
    HMODULE module =
        LoadLibraryExW(WT("C:\\Drv\\Sibling\\lib.dll"), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(FreeLibrary(module));
  }
  fs::copy_file(folder_ / "tolvsib.dll", folder_ / "lib.dll", fs::copy_options::overwrite_existing);
  HMODULE module =
      LoadLibraryExW(WT("C:\\Drv\\Sibling\\lib.dll"), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(Call(module, "SiblingValue"), 42);
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(SiblingModule, ADependencyListBeyondTheFileIsNotRead) {
  for (const bool huge_segment : {false, true}) {
    SCOPED_TRACE(huge_segment ? "dynamic segment" : "string table");
    WriteWithHugeSize(folder_ / "tolvsib.dll", folder_ / "broken.dll", huge_segment);
    SetLastError(0);
    EXPECT_EQ(
        LoadLibraryExW(WT("C:\\Drv\\Sibling\\broken.dll"), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH),
        nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  }
}

#endif

// Copies of one module planted by a relative name in the folders that the loader searches:
// the system folder, the Windows folder, the current folder and a folder of PATH.
class SearchOrder : public ::testing::Test {
 protected:
  enum Folder { kSystem, kWindows, kCurrent, kPath, kNone };

  void SetUp() override {
    folders_[kSystem] = machine_.drive_c() / "Windows" / "System32";
    folders_[kWindows] = machine_.drive_c() / "Windows";
    folders_[kCurrent] = machine_.folder() / "current";
    folders_[kPath] = machine_.folder() / "on path";
    for (const auto& folder : folders_) fs::create_directories(folder);
    search_.emplace(folders_[kCurrent], folders_[kPath]);
  }

  void Plant(Folder folder, const fs::path& name = "probe.dll") {
    fs::create_directories((folders_[folder] / name).parent_path());
    fs::copy_file(fs::path(FAXAPI_TEST_SIBLING_DIR) / "tolvsibd.dll", folders_[folder] / name);
  }

  // The Windows path of the file that LoadLibraryExW loads for name, empty when it loads none.
  static faxapi::WString LoadedPath(const WCHAR* name, DWORD flags) {
    HMODULE module = LoadLibraryExW(name, nullptr, flags);
    if (!module) return WT("");
    WCHAR path[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    FreeLibrary(module);
    return path;
  }
  // The folder whose copy of probe.dll that is, kNone when it loads none.
  Folder LoadedFrom(const WCHAR* name, DWORD flags) {
    const faxapi::WString path = LoadedPath(name, flags);
    if (path.empty()) return kNone;
    for (int folder = kSystem; folder != kNone; ++folder) {
      if (SamePath(path, ToWindows(folders_[folder] / "probe.dll"))) {
        return static_cast<Folder>(folder);
      }
    }
    ADD_FAILURE() << "loaded from elsewhere";
    return kNone;
  }

  // Paths name the same file whatever the case of their letters.
  static bool SamePath(faxapi::WStringView a, faxapi::WStringView b) {
    const auto upper = [](WCHAR c) { return c >= WT('a') && c <= WT('z') ? c - 32 : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](WCHAR x, WCHAR y) { return upper(x) == upper(y); });
  }

  // The Windows path of a host folder of the machine or of the host.
  faxapi::WString ToWindows(const fs::path& host) const {
#ifdef _WIN32
    faxapi::WString out = host.wstring();
    std::replace(out.begin(), out.end(), WT('/'), WT('\\'));
    return out;
#else
    const auto relative = host.lexically_relative(machine_.drive_c());
    const bool on_c = !relative.empty() && *relative.begin() != "..";
    faxapi::WString out = on_c ? WT("C:") : WT("Z:");
    for (char c : (on_c ? "/" + relative.string() : host.string())) {
      out += c == '/' ? WT('\\') : static_cast<WCHAR>(c);
    }
    return out;
#endif
  }

  ScopedMachine machine_;
  fs::path folders_[kNone];
  std::optional<ScopedSearchFolders> search_;
};

// The standard order of safe DLL search mode, and the system folder alone when asked for.
TEST_F(SearchOrder, ARelativeNameIsLookedForInTheWindowsOrder) {
  const struct {
    std::vector<Folder> planted;
    Folder standard;
    Folder system_only;
  } cases[] = {
      {{kSystem, kWindows, kCurrent, kPath}, kSystem, kSystem},
      {{kWindows, kCurrent, kPath}, kWindows, kNone},
      {{kCurrent, kPath}, kCurrent, kNone},
      {{kPath}, kPath, kNone},
      {{}, kNone, kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.planted));
    for (Folder folder : c.planted) Plant(folder);
    EXPECT_EQ(LoadedFrom(WT("probe.dll"), 0), c.standard);
    EXPECT_EQ(LoadedFrom(WT("PROBE.DLL"), LOAD_WITH_ALTERED_SEARCH_PATH), c.standard);
    EXPECT_EQ(LoadedFrom(WT("probe.dll"), LOAD_LIBRARY_SEARCH_SYSTEM32), c.system_only);
    for (const auto& folder : folders_) fs::remove(folder / "probe.dll");
  }
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(WT("probe.dll")), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(SearchOrder, ARelativePathIsLookedForUnderEachFolder) {
  Plant(kPath, "sub/probe.dll");
  EXPECT_TRUE(SamePath(LoadedPath(WT("sub\\probe.dll"), 0),
                       ToWindows(folders_[kPath] / "sub" / "probe.dll")));
  Plant(kCurrent, "sub/probe.dll");
  EXPECT_TRUE(SamePath(LoadedPath(WT("sub/probe.dll"), 0),
                       ToWindows(folders_[kCurrent] / "sub" / "probe.dll")));
}

TEST_F(SearchOrder, TheTwoSearchOrdersExcludeEachOther) {
  Plant(kSystem);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryExW(WT("probe.dll"), nullptr,
                           LOAD_WITH_ALTERED_SEARCH_PATH | LOAD_LIBRARY_SEARCH_SYSTEM32),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Modules, SampleConfigurationModuleLoadsFromTheBuildFolder) {
  ScopedMachine machine;
#ifdef _WIN32
  faxapi::WString path = (fs::path(FAXAPI_SAMPLE_DRIVER_DIR) / "tolvfxui.dll").wstring();
  std::replace(path.begin(), path.end(), WT('/'), WT('\\'));
#else
  const faxapi::WString path = WT("Z:") + [] {
    faxapi::WString out;
    for (char c : (fs::path(FAXAPI_SAMPLE_DRIVER_DIR) / "tolvfxui.dll").string()) {
      out += c == '/' ? WT('\\') : static_cast<WCHAR>(c);
    }
    return out;
  }();
#endif
  HMODULE module = LoadLibraryW(path.c_str());
  ASSERT_NE(module, nullptr);
  auto version = AsValueFunction(GetProcAddress(module, "TolvaDriverVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 3);
  FreeLibrary(module);
}

}  // namespace
