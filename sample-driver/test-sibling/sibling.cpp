// A sibling module that calls into its own dependency.
#include "module_export.h"

extern "C" int SiblingDependencyValue();

SAMPLE_EXPORT int SiblingValue() {
  return SiblingDependencyValue() + 1;
}
