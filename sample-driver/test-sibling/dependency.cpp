// The dependency of the test sibling module.
extern "C" __attribute__((visibility("default"))) int SiblingDependencyValue() { return 41; }
