#pragma once

#include <stdexcept>

namespace faxapi::addressbook {

// The allocation failure of the address book's factories.
[[noreturn]] inline void ThrowBadAllocation() { throw std::runtime_error("Bad Allocation"); }

}  // namespace faxapi::addressbook
