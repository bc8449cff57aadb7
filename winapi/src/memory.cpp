// Page protection and writes into the process's own memory, over mprotect and the process's
// mapping list.
#include <sys/mman.h>
#include <unistd.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Mapping {
  std::uintptr_t start;
  std::uintptr_t end;
  int protection;  // PROT_ flags
};

std::vector<Mapping> Mappings() {
  std::vector<Mapping> mappings;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    Mapping mapping{};
    char permissions[5] = {};
    unsigned long start = 0;
    unsigned long end = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, permissions) != 3) continue;
    mapping.start = start;
    mapping.end = end;
    mapping.protection = (permissions[0] == 'r' ? PROT_READ : 0) |
                         (permissions[1] == 'w' ? PROT_WRITE : 0) |
                         (permissions[2] == 'x' ? PROT_EXEC : 0);
    mappings.push_back(mapping);
  }
  return mappings;
}

// The pages holding [address, address + size): at least the page of address.
struct PageRange {
  std::uintptr_t start;
  std::uintptr_t end;
};

PageRange PagesOf(const void* address, SIZE_T size) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(address);
  const std::uintptr_t last = first + (size ? size - 1 : 0);
  return {first & ~(page - 1), (last & ~(page - 1)) + page};
}

// The protection of the range's first page when the whole range is mapped.
std::optional<int> MappedProtection(const PageRange& range) {
  std::optional<int> first;
  std::uintptr_t covered = range.start;
  for (const Mapping& mapping : Mappings()) {
    if (mapping.end <= covered || mapping.start > covered) continue;
    if (!first) first = mapping.protection;
    covered = mapping.end;
    if (covered >= range.end) return first;
  }
  return std::nullopt;
}

std::optional<int> ToProt(DWORD protection) {
  switch (protection) {
    case PAGE_NOACCESS: return PROT_NONE;
    case PAGE_READONLY: return PROT_READ;
    case PAGE_READWRITE: return PROT_READ | PROT_WRITE;
    case PAGE_EXECUTE: return PROT_EXEC;
    case PAGE_EXECUTE_READ: return PROT_READ | PROT_EXEC;
    case PAGE_EXECUTE_READWRITE: return PROT_READ | PROT_WRITE | PROT_EXEC;
    default: return std::nullopt;
  }
}

DWORD ToPage(int prot) {
  const bool write = prot & PROT_WRITE;
  if (prot & PROT_EXEC) {
    return write ? PAGE_EXECUTE_READWRITE : (prot & PROT_READ) ? PAGE_EXECUTE_READ : PAGE_EXECUTE;
  }
  return write ? PAGE_READWRITE : (prot & PROT_READ) ? PAGE_READONLY : PAGE_NOACCESS;
}

}  // namespace

BOOL WINAPI VirtualProtect(LPVOID address, SIZE_T size, DWORD new_protect, PDWORD old_protect) {
  const std::optional<int> prot = ToProt(new_protect);
  if (!prot) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!old_protect) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  const PageRange range = PagesOf(address, size);
  const std::optional<int> previous = MappedProtection(range);
  if (!previous ||
      mprotect(reinterpret_cast<void*>(range.start), range.end - range.start, *prot) != 0) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  *old_protect = ToPage(*previous);
  return TRUE;
}

BOOL WINAPI WriteProcessMemory(HANDLE process, LPVOID base, LPCVOID buffer, SIZE_T size,
                               SIZE_T* written) {
  if (written) *written = 0;
  if (process != GetCurrentProcess()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (size == 0) return TRUE;
  const PageRange range = PagesOf(base, size);
  const std::optional<int> previous = MappedProtection(range);
  if (!previous) {
    SetLastError(ERROR_PARTIAL_COPY);
    return FALSE;
  }
  void* const pages = reinterpret_cast<void*>(range.start);
  const bool writable = (*previous & PROT_WRITE) && (*previous & PROT_READ);
  if (!writable && mprotect(pages, range.end - range.start, PROT_READ | PROT_WRITE) != 0) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  std::memcpy(base, buffer, size);
  if (!writable) mprotect(pages, range.end - range.start, *previous);
  if (written) *written = size;
  return TRUE;
}
