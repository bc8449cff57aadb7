#include "wine_printer.h"

#include <exception>

#include "sample_setup.h"

namespace faxapi::testing {

WinePrinter::WinePrinter(const std::wstring& name, const wchar_t* pdl) : name_(name) {
  try {
    setup::InstallSamplePrinter(name_);
    if (std::wstring(pdl) != L"TELDOC") setup::SetPrinterText(name_, L"common_scope::PDL", pdl);
  } catch (const std::exception& failure) {
    const std::string what = failure.what();
    error_.assign(what.begin(), what.end());
  }
}

WinePrinter::~WinePrinter() {
  try {
    setup::RemovePrinter(name_);
  } catch (const std::exception&) {
    // A printer that stays behind is the next run's to replace.
  }
}

std::string WinePrinter::narrow_name() const {
  const int size = WideCharToMultiByte(CP_ACP, 0, name_.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) {
    WideCharToMultiByte(CP_ACP, 0, name_.c_str(), -1, narrow.data(), size, nullptr, nullptr);
  }
  return narrow;
}

}  // namespace faxapi::testing
