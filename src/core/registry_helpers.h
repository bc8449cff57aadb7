// Plain reads and writes of registry values by root key, sub key and value name.
#pragma once

#include <string>
#include <vector>

#include "core/platform.h"

namespace faxapi {

// Each answers true on success and never throws. An empty sub key gives false without touching
// the registry; a failed read leaves its out argument as it was. Writes create a missing sub key;
// reads and deletes need it.

// True only for a REG_DWORD value.
bool RegistryReadDword(HKEY root, const WString& sub_key, const WString& name, DWORD* value);
// A REG_SZ value of at least one byte, up to its first NUL.
bool RegistryReadString(HKEY root, const WString& sub_key, const WString& name, WString& value);
// A REG_BINARY value of at least one byte.
bool RegistryReadBinary(HKEY root, const WString& sub_key, const WString& name,
                        std::vector<BYTE>& value);

bool RegistryWriteDword(HKEY root, const WString& sub_key, const WString& name, DWORD value);
// Stored as REG_SZ without its terminating NUL: length × 2 bytes.
bool RegistryWriteString(HKEY root, const WString& sub_key, const WString& name,
                         const WString& value);
// A null data pointer gives false.
bool RegistryWriteBinary(HKEY root, const WString& sub_key, const WString& name, const BYTE* data,
                         DWORD length);

bool RegistryDeleteValue(HKEY root, const WString& sub_key, const WString& name);

}  // namespace faxapi
