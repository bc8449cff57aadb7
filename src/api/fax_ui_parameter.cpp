/*
 * Hands plug-ins the pointers given at construction and keeps one opaque value between their
 * calls, without checking or freeing what passes through.
 */
#include "api/fax_ui_parameter.h"

namespace faxapi {

MetaDataIF* FaxUIParameter::GetMetaData() { return metadata_; }

JobCodeTranslator* FaxUIParameter::GetTranslator() { return translator_; }

void* FaxUIParameter::GetExtra1() { return extra1_; }

void* FaxUIParameter::GetExtra2() { return extra2_; }

void* FaxUIParameter::GetExtra3() { return extra3_; }

void FaxUIParameter::SetStoredValue(void* value) { stored_value_ = value; }

void* FaxUIParameter::GetStoredValue() { return stored_value_; }

}  // namespace faxapi
