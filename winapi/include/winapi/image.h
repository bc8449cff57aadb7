// The import directory of a module image, as "imagehlp.dll"'s ImageDirectoryEntryToData hands it
// out. The stand-in's modules are ELF objects: they have no such directory.
#pragma once

#include "winapi/windef.h"

#define IMAGE_DIRECTORY_ENTRY_IMPORT 1
#define IMAGE_ORDINAL_FLAG64 0x8000000000000000ull

struct IMAGE_IMPORT_DESCRIPTOR {
  union {
    DWORD Characteristics;
    DWORD OriginalFirstThunk;  // the import name table, an address relative to the image
  };
  DWORD TimeDateStamp;
  DWORD ForwarderChain;
  DWORD Name;        // the DLL's name
  DWORD FirstThunk;  // the import address table
};
using PIMAGE_IMPORT_DESCRIPTOR = IMAGE_IMPORT_DESCRIPTOR*;

struct IMAGE_THUNK_DATA64 {
  union {
    ULONGLONG ForwarderString;
    ULONGLONG Function;
    ULONGLONG Ordinal;
    ULONGLONG AddressOfData;
  } u1;
};
using PIMAGE_THUNK_DATA64 = IMAGE_THUNK_DATA64*;

struct IMAGE_IMPORT_BY_NAME {
  WORD Hint;
  CHAR Name[1];
};
