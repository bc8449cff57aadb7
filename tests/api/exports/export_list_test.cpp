// The library exports exactly the names of its export list, and the public header declares them.
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#endif
#include <faxapi.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The names and ordinals of the export list, in file order.
std::vector<std::pair<std::string, int>> ReadExportList() {
  std::ifstream file(FAXAPI_EXPORT_LIST);
  // EXPECT, because an ASSERT cannot be used in a function that returns a value. If the file does
  // not open, the list stays empty and fails the size checks of the tests that index it.
  EXPECT_TRUE(file) << FAXAPI_EXPORT_LIST;
  // Only an indented name followed by @ and digits counts; lines of another shape are passed over.
  // An indented "IfxLock @22" gives {"IfxLock", 22}.
  const std::regex entry(R"(^\s+([A-Za-z_]\w*)\s+@(\d+)\s*$)");
  std::vector<std::pair<std::string, int>> exports;
  std::smatch match;
  for (std::string line; std::getline(file, line);) {
    if (std::regex_match(line, match, entry)) exports.emplace_back(match[1], std::stoi(match[2]));
  }
  return exports;
}

TEST(ExportList, OrdinalsFollowTheNamesAndTheEntryPointComesLast) {
  const auto exports = ReadExportList();
  ASSERT_EQ(exports.size(), 39u);
  EXPECT_EQ(exports.back(), std::make_pair(std::string("DllMain"), 39));
  // The bound leaves out DllMain, which would sort before the Ifx names. Index 0 must carry
  // ordinal 1 and index 37 ordinal 38; the strict comparison of neighbours also rules out
  // duplicates.
  for (std::size_t i = 0; i + 1 < exports.size(); ++i) {
    EXPECT_EQ(exports[i].second, static_cast<int>(i) + 1) << exports[i].first;
    if (i > 0) {
      EXPECT_LT(exports[i - 1].first, exports[i].first);
    }
  }
}

#ifdef _WIN32
// The names that the loaded DLL's export directory holds, with their ordinals.
std::set<std::pair<std::string, int>> DllExports(HMODULE module) {
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  const auto* exports =
      reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
  const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  const auto* ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
  std::set<std::pair<std::string, int>> found;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    // The name-ordinal table holds indexes counted from zero, and Base turns them into the
    // ordinals of the list: with a Base of 1, index 21 becomes 22.
    found.emplace(reinterpret_cast<const char*>(base + names[i]),
                  static_cast<int>(exports->Base + ordinals[i]));
  }
  return found;
}

TEST(ExportList, TheLibraryExportsExactlyTheList) {
  const HMODULE module = GetModuleHandleW(L"faxapi.dll");
  ASSERT_NE(module, nullptr);
  const auto exports = ReadExportList();
  const std::set<std::pair<std::string, int>> listed(exports.begin(), exports.end());
  EXPECT_EQ(DllExports(module), listed);
}
#else
// Copies with memcpy, since nothing aligns the offset for T. It throws when the file is cut short;
// a path that cannot be opened gives an empty image, which throws at the ELF header.
template <class T>
T ReadAt(const std::vector<char>& image, std::size_t offset) {
  T value{};
  if (offset + sizeof(T) > image.size()) throw std::out_of_range("ELF image cut short");
  std::memcpy(&value, image.data() + offset, sizeof(T));
  return value;
}

// The symbols that a 64-bit ELF shared object defines in its dynamic symbol table.
std::set<std::string> DefinedDynamicSymbols(const char* path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> image{std::istreambuf_iterator<char>(file), {}};
  const auto header = ReadAt<Elf64_Ehdr>(image, 0);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
    throw std::runtime_error("not a 64-bit ELF file");
  const auto section = [&](std::size_t index) {
    return ReadAt<Elf64_Shdr>(image, header.e_shoff + index * header.e_shentsize);
  };
  std::set<std::string> names;
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    const auto symbols = section(i);
    if (symbols.sh_type != SHT_DYNSYM) continue;
    // The sh_link of a symbol table is the index of the section with its strings; st_name below is
    // an offset into that section.
    const auto strings = section(symbols.sh_link);
    // Entry 0 of an ELF symbol table is the reserved null symbol.
    for (std::size_t s = 1; s < symbols.sh_size / sizeof(Elf64_Sym); ++s) {
      const auto symbol = ReadAt<Elf64_Sym>(image, symbols.sh_offset + s * sizeof(Elf64_Sym));
      // Undefined entries are what the library imports, and local ones cannot be linked against
      // from outside, so neither counts as an export.
      if (symbol.st_shndx == SHN_UNDEF || ELF64_ST_BIND(symbol.st_info) == STB_LOCAL) continue;
      names.emplace(image.data() + strings.sh_offset + symbol.st_name);
    }
  }
  return names;
}

TEST(ExportList, TheLibraryExportsExactlyTheList) {
  std::set<std::string> listed;
  // ELF symbols have no ordinals, so only the names are compared. DllMain stays in the set, so the
  // library has to define it here too.
  for (const auto& [name, ordinal] : ReadExportList()) listed.insert(name);
  EXPECT_EQ(DefinedDynamicSymbols(FAXAPI_LIBRARY), listed);
}

#endif

// Makes the name and the address from one token, so the two cannot differ, and a function that the
// header does not declare stops the build.
#define FAXAPI_EXPORT(name) \
  { #name, reinterpret_cast < void*>(&name) }

TEST(ExportList, TheHeaderDeclaresEveryExportOfTheList) {
  // Keep these in the order of the export list: the loops below compare the two by index.
  const std::pair<std::string, void*> declared[] = {
      FAXAPI_EXPORT(IfxAPIStatus),
      FAXAPI_EXPORT(IfxCheckDirectAddress),
      FAXAPI_EXPORT(IfxCheckMailNotification),
      FAXAPI_EXPORT(IfxCheckPrinterDriver),
      FAXAPI_EXPORT(IfxClose),
      FAXAPI_EXPORT(IfxCompress),
      FAXAPI_EXPORT(IfxCoverPage),
      FAXAPI_EXPORT(IfxCoverPageFrom),
      FAXAPI_EXPORT(IfxCoverPageMessage),
      FAXAPI_EXPORT(IfxCoverPageTo),
      FAXAPI_EXPORT(IfxDocumentBox),
      FAXAPI_EXPORT(IfxDuplicate),
      FAXAPI_EXPORT(IfxEndMultiJob),
      FAXAPI_EXPORT(IfxForcedUnlock),
      FAXAPI_EXPORT(IfxGetLineType),
      FAXAPI_EXPORT(IfxGetPrinterAddress),
      FAXAPI_EXPORT(IfxGetSendResult),
      FAXAPI_EXPORT(IfxGetTrackID),
      FAXAPI_EXPORT(IfxHowToSend),
      FAXAPI_EXPORT(IfxInitialize),
      FAXAPI_EXPORT(IfxLineType),
      FAXAPI_EXPORT(IfxLock),
      FAXAPI_EXPORT(IfxMailNotification),
      FAXAPI_EXPORT(IfxOpen),
      FAXAPI_EXPORT(IfxOpenEx),
      FAXAPI_EXPORT(IfxResolution),
      FAXAPI_EXPORT(IfxSaveAsFile),
      FAXAPI_EXPORT(IfxSender),
      FAXAPI_EXPORT(IfxSenderIndiv),
      FAXAPI_EXPORT(IfxSetSenderInfo),
      FAXAPI_EXPORT(IfxShowFAXUI),
      FAXAPI_EXPORT(IfxSpecifyCoverPage),
      FAXAPI_EXPORT(IfxStartMultiJob),
      FAXAPI_EXPORT(IfxStartTime),
      FAXAPI_EXPORT(IfxTTI),
      FAXAPI_EXPORT(IfxUnlock),
      FAXAPI_EXPORT(IfxUserCode),
      FAXAPI_EXPORT(IfxUserID),
  };
  const auto exports = ReadExportList();
  // DllMain, the last entry, is the one left out. On an empty list the subtraction wraps to the
  // largest size_t, so the check still fails before the loops index it.
  ASSERT_EQ(std::size(declared), exports.size() - 1);
#ifdef _WIN32
  // The client took each address through the import library, by its name.
  const HMODULE library = GetModuleHandleW(L"faxapi.dll");
  ASSERT_NE(library, nullptr);
  for (std::size_t i = 0; i < std::size(declared); ++i) {
    EXPECT_EQ(declared[i].first, exports[i].first);
    // Checked for null only, not against GetProcAddress: the address of an imported function can
    // be that of a jump stub in the test's own image.
    EXPECT_NE(declared[i].second, nullptr) << exports[i].first;
    EXPECT_NE(GetProcAddress(library, exports[i].first.c_str()), nullptr) << exports[i].first;
  }
#else
  // RTLD_NOLOAD gives a handle only if the library is already in the process, so the addresses are
  // compared with the copy the test is linked to.
  void* library = dlopen(FAXAPI_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  for (std::size_t i = 0; i < std::size(declared); ++i) {
    EXPECT_EQ(declared[i].first, exports[i].first);
    EXPECT_EQ(declared[i].second, dlsym(library, exports[i].first.c_str())) << exports[i].first;
  }
  // Drops the reference that dlopen adds even with RTLD_NOLOAD.
  dlclose(library);
#endif
}

}  // namespace
