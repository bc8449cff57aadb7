#include "jobcode/job_code_data.h"

#include <algorithm>
#include <map>
#include <vector>

#include "api/driver_settings.h"
#include "capabilities/capsdb_if.h"
#include "capabilities/metadata.h"
#include "capabilities/user_authentication.h"
#include "core/callback_buffer.h"
#include "core/errors.h"
#include "jobcode/cached_authentication.h"
#include "jobcode/current_value.h"
#include "jobcode/job_code_store.h"
#include "storage/job_code_blob.h"

namespace faxapi {
namespace {

constexpr char16_t kFileNameKey[] = u"documentserver_filename";
constexpr char16_t kLoginUserKey[] = u"loginusername";
constexpr char16_t kLoginPasswordKey[] = u"loginpassword";

bool IsListedKey(const std::u16string& key) {
  for (const char16_t* listed : JobCodeData::kKeys) {
    if (key == listed) return true;
  }
  return false;
}

std::vector<std::uint8_t> BytesOf(const CallbackBuffer& buffer) {
  if (!buffer.data || buffer.size == 0) return {};
  return std::vector<std::uint8_t>(buffer.data, buffer.data + buffer.size);
}

// The members of the new blob that the stored one has too, copied into it.
void MergeInto(std::vector<std::uint8_t>& stored, std::vector<std::uint8_t>& fresh,
               bool keep_login) {
  const std::unique_ptr<StreamAccess> target = StreamAccess::Create(stored);
  const std::unique_ptr<StreamAccess> source = StreamAccess::Create(fresh);
  if (!target || !source) ThrowBadAllocation("Bad Allocation : StreamAccess.");
  std::vector<std::u16string> source_keys;
  std::vector<std::u16string> target_keys;
  source->GetKeys(source_keys);
  target->GetKeys(target_keys);
  for (const std::u16string& key : source_keys) {
    if (keep_login && (key == kLoginUserKey || key == kLoginPasswordKey)) continue;
    if (std::find(target_keys.begin(), target_keys.end(), key) == target_keys.end()) continue;
    target->SetString(key, source->GetString(key));
  }
  target->Flush();
}

}  // namespace

const std::array<const char16_t*, 10> JobCodeData::kKeys = {u"billingcode",
                                                            u"sendernumber",
                                                            u"protectioncode",
                                                            u"loginpassword",
                                                            u"loginusername",
                                                            u"userid",
                                                            u"usercode",
                                                            u"documentserver_password",
                                                            u"documentserver_filename",
                                                            u"username"};

std::shared_ptr<DataIF> JobCodeData::Create(HMODULE module, ModuleLock* module_lock,
                                            PrinterHandle* printer, VeldaStorageIF* store,
                                            MetaDataIF* metadata) {
  try {
    if (!module || !module_lock || !printer || !store || !metadata) return {};
    std::shared_ptr<JobCodeData> data(NewOrThrow<JobCodeData>(
        "Bad Allocation : JobCodeData.", module, module_lock, printer, store, metadata));
    if (!data->Init()) return {};
    return data;
  } catch (...) {
    return {};
  }
}

JobCodeData::JobCodeData(HMODULE module, ModuleLock* module_lock, PrinterHandle* printer,
                         VeldaStorageIF* store, MetaDataIF* metadata)
    : module_(module),
      module_lock_(module_lock),
      printer_(printer),
      store_(store),
      metadata_(metadata) {}

JobCodeData::~JobCodeData() = default;

bool JobCodeData::Init() {
  caps_db_ = metadata_->GetCapsDB();
  if (!caps_db_) ThrowBadAllocation("Bad Allocation : CapsDB.");
  return true;
}

bool JobCodeData::Get(const std::u16string& key, std::u16string& value) {
  try {
    if (!IsListedKey(key)) return false;
    if (key == kFileNameKey) {
      value.clear();
      return true;
    }
    return CurrentItemValue(*caps_db_, key, value);
  } catch (...) {
    return false;
  }
}

std::u16string JobCodeData::Export() {
  try {
    std::map<std::u16string, std::u16string> values;
    for (const char16_t* key : kKeys) {
      std::u16string value;
      if (Get(key, value)) values[key] = std::move(value);
    }
    if (IsUserAuthenticationOn(caps_db_)) {
      std::u16string user_name;
      std::u16string password;
      if (GetCachedAuthentication(module_, user_name, password) == 0) {
        values[kLoginUserKey] = std::move(user_name);
        values[kLoginPasswordKey] = std::move(password);
      }
    }
    return WriteSettingsText(values);
  } catch (...) {
    return {};
  }
}

bool JobCodeData::SaveCurrent() {
  try {
    const std::unique_ptr<Serialize> serialize =
        Serialize::Create(module_, module_lock_, printer_, caps_db_);
    if (!serialize) ThrowBadAllocation("Bad Allocation : Serialize.");
    std::vector<std::uint8_t> fresh;
    if (!serialize->BuildJobCodeBlob(fresh) || fresh.empty()) return false;

    CallbackBuffer current;
    std::vector<std::uint8_t> result;
    if (store_->GetCurrent(current) && current.size != 0) {
      result = BytesOf(current);
      MergeInto(result, fresh, IsUserAuthenticationOn(caps_db_));
    } else {
      result = std::move(fresh);
    }
    return store_->SetCurrent(CallbackBuffer(result));
  } catch (...) {
    return false;
  }
}

}  // namespace faxapi
