// Whether a printer is driven by this fax driver.
#include <faxapi.h>

extern "C" {

// No printer can be opened yet, so none is one of this driver's.
int32_t IfxCheckPrinterDriver(const char*) { return 0; }

int32_t IfxCheckMailNotification(const char* printer_name) {
  return IfxCheckPrinterDriver(printer_name) != 0 ? 1 : 0;
}

}  // extern "C"
