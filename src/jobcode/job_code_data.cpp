#include "jobcode/job_code_data.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "capabilities/capsdb_if.h"
#include "capabilities/capsdb_items.h"
#include "capabilities/metadata.h"
#include "capabilities/user_authentication.h"
#include "core/callback_buffer.h"
#include "core/errors.h"
#include "core/secret_memory.h"
#include "jobcode/cached_authentication.h"
#include "jobcode/current_value.h"
#include "jobcode/job_code_store.h"
#include "storage/job_code_blob.h"
#include "storage/json_helper.h"

namespace faxapi {
namespace {

constexpr WCHAR kFileNameKey[] = WT("documentserver_filename");
constexpr WCHAR kLoginUserKey[] = WT("loginusername");
constexpr WCHAR kLoginPasswordKey[] = WT("loginpassword");

bool IsListedKey(const WString& key) {
  for (const WCHAR* listed : JobCodeData::kKeys) {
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
  std::vector<WString> source_keys;
  std::vector<WString> target_keys;
  source->GetKeys(source_keys);
  target->GetKeys(target_keys);
  for (const WString& key : source_keys) {
    if (keep_login && (key == kLoginUserKey || key == kLoginPasswordKey)) continue;
    if (std::find(target_keys.begin(), target_keys.end(), key) == target_keys.end()) continue;
    target->SetString(key, source->GetString(key));
  }
  target->Flush();
}

}  // namespace

const std::array<const WCHAR*, 10> JobCodeData::kKeys = {WT("billingcode"),
                                                         WT("sendernumber"),
                                                         WT("protectioncode"),
                                                         WT("loginpassword"),
                                                         WT("loginusername"),
                                                         WT("userid"),
                                                         WT("usercode"),
                                                         WT("documentserver_password"),
                                                         WT("documentserver_filename"),
                                                         WT("username")};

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

bool JobCodeData::Get(const WString& key, WString& value) {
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

WString JobCodeData::Export() {
  // The values carry credentials: every copy is wiped before its memory goes.
  std::map<WString, WString> values;
  const auto wipe_values = [&] {
    for (auto& entry : values) WipeSecret(entry.second);
  };
  try {
    for (const WCHAR* key : kKeys) {
      SecretString<WCHAR> value;
      if (Get(key, value.get())) values[key] = std::move(value.get());
    }
    if (IsUserAuthenticationOn(caps_db_)) {
      SecretString<WCHAR> user_name;
      SecretString<WCHAR> password;
      if (GetCachedAuthentication(module_, user_name.get(), password.get()) == 0) {
        WipeSecret(values[kLoginUserKey]);
        WipeSecret(values[kLoginPasswordKey]);
        values[kLoginUserKey] = std::move(user_name.get());
        values[kLoginPasswordKey] = std::move(password.get());
      }
    }
    WString text = WriteSettingsText(values);
    wipe_values();
    return text;
  } catch (...) {
    wipe_values();
    return {};
  }
}

bool JobCodeData::SaveCurrent() {
  try {
    std::optional<CapsDBItems> items;
    if (caps_db_) items.emplace(*caps_db_);
    const std::unique_ptr<Serialize> serialize =
        Serialize::Create(module_, module_lock_, printer_, items ? &*items : nullptr);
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
