// A sibling module that calls into its own dependency.
extern "C" int SiblingDependencyValue();

extern "C" __attribute__((visibility("default"))) int SiblingValue() {
  return SiblingDependencyValue() + 1;
}
