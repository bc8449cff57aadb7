// A fax printer on Wine's spooler for one test: a driver over Wine's PostScript driver files, a
// printer on the file port, and the printer data that makes it a printer of this fax driver.
#pragma once

#include <windows.h>
#include <winspool.h>

#include <string>

namespace faxapi::testing {

class WinePrinter {
 public:
  // pdl: the printer's "PDL" in "common_scope"; none when null.
  explicit WinePrinter(const std::wstring& name, const wchar_t* pdl = L"TELDOC");
  ~WinePrinter();
  WinePrinter(const WinePrinter&) = delete;
  WinePrinter& operator=(const WinePrinter&) = delete;

  // Empty when the spooler refused; the failing step otherwise.
  const std::wstring& error() const { return error_; }
  std::string narrow_name() const;

 private:
  std::wstring name_;
  std::wstring error_;
};

}  // namespace faxapi::testing
