// The sample driver's configuration module. The fax library loads it only to learn where the
// driver's files lie; the ini file beside it (tolvfxcl.ini) names them.
#include "module_export.h"

// The driver version the module belongs to; it lets a test see that the module was really loaded.
SAMPLE_EXPORT int TolvaDriverVersion() { return 3; }
