// One printer as the system sees it: its spooler handle and the names asked of it.
#pragma once

#include <cstdint>

#include "core/callback_buffer.h"
#include "core/module_interface.h"
#include "core/platform.h"

namespace faxapi {

// Plug-ins receive the session's printer: the slot order is kept.
class PrinterHandle : public ModuleInterface {
 public:
  // An open printer, or null for a null or empty name, when memory is short or when the spooler
  // cannot open it.
  static PrinterHandle* Create(const WCHAR* name);

  PrinterHandle(const PrinterHandle&) = delete;
  PrinterHandle& operator=(const PrinterHandle&) = delete;

  void* DeletingDestructor(unsigned int flags) final {
    return DestroyThroughVirtualDestructor(this, flags);
  }

  // The spooler handle, opened by the given name when none is open yet (null when that fails; a
  // later call tries again).
  virtual HANDLE GetHandle();
  // Always 0: the printer is opened with the access the spooler grants by default.
  virtual std::int32_t GetAccessMode();
  virtual bool HasFullAccess();

  // The names point into the object (valid until it is destroyed or the name is computed again);
  // an empty name is the shared empty text. The spooler is asked once for each name that is not
  // empty.
  virtual const WCHAR* GetPrinterName();
  virtual const WCHAR* GetGivenName();
  virtual const WCHAR* GetDriverName();
  // Takes a handle that someone else opened and keeps open; ignored for a null handle or when
  // this object owns its handle (every object made by Create does).
  virtual void AttachHandle(HANDLE handle);
  // The printer name; for a "\\CSR|" connection "\\" + the server after that prefix + "\" + the
  // directory-service printer name.
  virtual const WCHAR* GetFullName();
  // The printer name; for a printer named server\share, server + "\" + the directory-service
  // printer name when there is one.
  virtual const WCHAR* GetServerQualifiedName();
  // After the operations: its two slots under GCC follow every slot a module knows.
  virtual ~PrinterHandle();

 private:
  PrinterHandle() = default;

  HANDLE handle_ = nullptr;
  std::int32_t access_mode_ = 0;
  bool owned_ = false;
  WideBuffer given_name_;
  WideBuffer printer_name_;
  WideBuffer driver_name_;
  WideBuffer full_name_;
  WideBuffer server_qualified_name_;
};

}  // namespace faxapi
