// Printer queries without a session: the line types offered and whether typed-in addresses are
// disabled.
#include <faxapi.h>

extern "C" {

// The printer's settings cannot be read yet: each answers as for a printer that is not found.
int32_t IfxGetLineType(const char*, int32_t*) { return 2; }

int32_t IfxCheckDirectAddress(const char*) { return 0; }

}  // extern "C"
