/*
 * Keeps a model name and passes value reads to the functions handed over through SetValueAccess;
 * until both the reader and its release are set, GetItemCurrentValue gives null.
 */
#include "capabilities/dummy_capsdb.h"

#include <new>

#include "core/errors.h"
#include "core/wide_text.h"

namespace faxapi {

DummyCapsDB* DummyCapsDB::Create(const WCHAR* model) {
  if (!model || !*model) return nullptr;
  try {
    DummyCapsDB* dummy = new (std::nothrow) DummyCapsDB();
    if (!dummy) ThrowBadAllocation("Bad Allocation : DummyCapsDB.");
    // Owned by the object and released with delete[] in the destructor.
    dummy->model_ = NewWideArray(model);
    if (!dummy->model_) {
      delete dummy;
      return nullptr;
    }
    return dummy;
  } catch (...) {
    return nullptr;
  }
}

DummyCapsDB::~DummyCapsDB() { delete[] model_; }

void DummyCapsDB::SetValueAccess(const CapsValueAccess* access) {
  if (access) access_ = *access;
}

WCHAR* DummyCapsDB::GetItemCurrentValue(const WCHAR* name) {
  // A text that could not be given back through ReleaseStream is not handed out.
  if (!access_.GetValue || !access_.FreeValue) return nullptr;
  return access_.GetValue(access_.context, name);
}

void DummyCapsDB::ReleaseStream(WCHAR* text) {
  if (access_.GetValue && access_.FreeValue && text) access_.FreeValue(text);
}

}  // namespace faxapi
