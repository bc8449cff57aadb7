// Paths of the driver's configuration module, the ini file beside it and the files it names.
#pragma once

#include <string>

#include "core/platform.h"

namespace faxapi {

class PrinterHandle;
struct ModuleLock;

// Each answers an empty text on any failure and never throws.

// The module's Windows path; empty when it cannot be read or does not fit in MAX_PATH units.
WString ModuleFilePath(HMODULE module);
// The path up to and including its last "\"; empty when there is none.
WString ModuleDirectory(HMODULE module);
// The path after its last "\" (the whole path when there is none).
WString ModuleFileName(HMODULE module);
// The file name without the part from its last "." on; empty for a name without ".".
WString ModuleStem(HMODULE module);

// The ini file beside the module: the stem without its last two characters followed by "cl.ini",
// "tolvekcl.ini" for a stem shorter than three characters. Empty for a null module or when the
// module's folder is unknown.
WString ModuleIniPath(HMODULE module);
// The value of key in section of the module's ini file, at most 259 units; empty when the
// module, key or section is null or nothing was read.
WString ReadModuleIni(HMODULE module, const WCHAR* key, const WCHAR* section);
// The module's folder followed by the ini value: a missing or empty value gives the folder itself,
// with its trailing "\". Empty for a null module or key, or when the folder is unknown.
WString ResolveIniPath(HMODULE module, const WCHAR* key, const WCHAR* section);

// The files the ini file names by kind.
enum ConfiguredFile : int {
  kMetadataArchive = 0,   // "Archive_FileName" in "common_scope"
  kPluginRepository = 1,  // "Plugin_Repository_Filename" in "common_scope"
  kMachineImage = 2,      // "MachineImage_FileName" in "ui_scope"
};
// ResolveIniPath of the kind's key; empty for any other kind.
WString GetConfiguredFilePath(HMODULE module, int kind);

// The printer's directory name in the storage folders: the printer-data value
// "PrinterDirectoryName" in "common_scope"; empty when it is missing.
WString GetPrinterDirectoryName(PrinterHandle* printer, ModuleLock* module_lock);

}  // namespace faxapi
