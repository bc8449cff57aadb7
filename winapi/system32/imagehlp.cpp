// The machine's "imagehlp.dll": the directories of a module image. The machine's modules are
// ELF objects, which have none of the directories of a Windows image.
#include <windows.h>

WINAPI_EXPORT PVOID WINAPI ImageDirectoryEntryToData(PVOID base, BOOLEAN mapped_as_image,
                                                     USHORT directory, PULONG size);

PVOID WINAPI ImageDirectoryEntryToData(PVOID, BOOLEAN, USHORT, PULONG size) {
  if (size) *size = 0;
  return nullptr;
}
