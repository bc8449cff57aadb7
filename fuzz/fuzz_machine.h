// One stand-in machine folder for the whole fuzzing process, made on first use and removed at
// exit.
#pragma once

#include "support/scoped_machine.h"

namespace faxapi::fuzz {

// The process's machine. Its debugger output and message boxes go nowhere, so that millions of
// refused inputs write no log.
faxapi::testing::ScopedMachine& Machine();

}  // namespace faxapi::fuzz
