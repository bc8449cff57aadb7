// The error rules of the session layer.
#pragma once

#include <new>

#include "core/errors.h"
#include "core/fax_api_error.h"

namespace faxapi {

// Runs a session operation: a FaxAPIError passes unchanged, any other exception becomes
// FaxAPIError 19.
template <typename Operation>
auto RunSessionOperation(Operation&& operation) {
  try {
    return operation();
  } catch (const FaxAPIError&) {
    throw;
  } catch (...) {
    throw FaxAPIError(FaxAPIError::kUnknown);
  }
}

// Runs a getter or factory of the session layer: as RunSessionOperation, except that running
// out of memory (also the byte buffers' bare "bad_alloc" text) becomes FaxAPIError 11.
template <typename Operation>
auto RunSessionFactory(Operation&& operation) {
  try {
    return operation();
  } catch (const FaxAPIError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw FaxAPIError(FaxAPIError::kBadAlloc);
  } catch (const allocation_error&) {
    throw FaxAPIError(FaxAPIError::kBadAlloc);
  } catch (const char*) {
    throw FaxAPIError(FaxAPIError::kBadAlloc);
  } catch (...) {
    throw FaxAPIError(FaxAPIError::kUnknown);
  }
}

}  // namespace faxapi
