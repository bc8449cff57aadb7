// A printer of the sample fax driver on Wine's spooler for one test, removed at its end.
#pragma once

#include <windows.h>

#include <string>

namespace faxapi::testing {

class WinePrinter {
 public:
  // pdl: the printer's "PDL" in "common_scope" ("TELDOC" marks a printer of this fax driver).
  explicit WinePrinter(const std::wstring& name, const wchar_t* pdl = L"TELDOC");
  ~WinePrinter();
  WinePrinter(const WinePrinter&) = delete;
  WinePrinter& operator=(const WinePrinter&) = delete;

  // Empty when the spooler took the printer; the failing step otherwise.
  const std::wstring& error() const { return error_; }
  std::string narrow_name() const;

 private:
  std::wstring name_;
  std::wstring error_;
};

}  // namespace faxapi::testing
