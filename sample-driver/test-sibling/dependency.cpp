// The dependency of the test sibling module.
#include "module_export.h"

SAMPLE_EXPORT int SiblingDependencyValue() { return 41; }
