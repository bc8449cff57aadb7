// The wording store's cache files in the driver's common folder and the process-wide memo of
// wildcard resolutions per model.
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "capabilities/lang_db.h"
#include "core/module_lock.h"
#include "core/wide_text.h"
#include "storage/string_hash.h"

namespace faxapi {
namespace {

constexpr std::size_t kWordingsCapacity = 0x20000;
constexpr std::size_t kPatternsCapacity = 0x4000;
constexpr std::size_t kIndexCapacity = 0x10000;

struct WordingIndexEntry {
  std::unique_ptr<StringHash> memo;
  int count = 0;
  bool changed = false;
};

// By model name, then extended-wording version; used under the ModuleLock only. Memos still
// attached at exit are not written.
std::map<std::pair<WString, WString>, WordingIndexEntry> wording_index_table;

// The escaped name as one folder of a cache path; none when it is empty or only dots, which
// would name this folder or one above it.
std::optional<WString> CacheFolderName(const WString& name) {
  WString escaped = EscapeFileName(name);
  if (escaped.find_first_not_of(WT('.')) == WString::npos) return std::nullopt;
  return escaped;
}

std::optional<WString> ModelFolder(const std::optional<WString>& model) {
  if (!model) return std::nullopt;
  const std::optional<WString> folder = CacheFolderName(*model);
  if (!folder) return std::nullopt;
  return WT("wording\\") + *folder + WT("\\");
}

// "wording\" model "\" language "\"; none without a usable model or language.
std::optional<WString> LanguageFolder(const std::optional<WString>& model,
                                      const std::optional<WString>& language) {
  const std::optional<WString> model_folder = ModelFolder(model);
  if (!model_folder || !language) return std::nullopt;
  const std::optional<WString> language_folder = CacheFolderName(*language);
  if (!language_folder) return std::nullopt;
  return *model_folder + *language_folder + WT("\\");
}

}  // namespace

bool LangDB::LoadCaches(WordingArchive* archive, const WString& version) {
  const std::optional<WString> folder = LanguageFolder(model_, language_);
  if (!archive || !folder) return false;
  const DateTimeStamp stamp = archive->GetArchiveTime();
  const CacheFileRef wordings(*folder + WT("wordings.dat"), lock_, module_, printer_);
  if (!StringHash::LoadCache(wordings, exact_.get(), stamp, version.c_str())) return false;
  const CacheFileRef patterns(*folder + WT("wordings_wc.dat"), lock_, module_, printer_);
  return StringHash::LoadCache(patterns, wildcard_.get(), stamp, version.c_str());
}

void LangDB::SaveCaches(WordingArchive* archive, bool from_ext_wording, bool no_model_wording,
                        const WString& version) {
  const std::optional<WString> folder = LanguageFolder(model_, language_);
  if (!archive || !folder) return;
  const DateTimeStamp stamp = archive->GetArchiveTime();
  const bool id_check = from_ext_wording || no_model_wording;
  // Failed writes are ignored: the documents are read again next time.
  StringHash::SaveCache(CacheFileRef(*folder + WT("wordings.dat"), lock_, module_, printer_),
                        exact_.get(), kWordingsCapacity, stamp, id_check, version.c_str());
  StringHash::SaveCache(CacheFileRef(*folder + WT("wordings_wc.dat"), lock_, module_, printer_),
                        wildcard_.get(), kPatternsCapacity, stamp, id_check, version.c_str());
}

void LangDB::AttachIndexMemo(const std::optional<WString>& model, const WString& version) {
  if (!model) return;
  const ModuleLockHold hold(lock_);
  memo_version_ = version;
  const auto found = wording_index_table.find({*model, version});
  if (found != wording_index_table.end()) {
    memo_ = found->second.memo.get();
    ++found->second.count;
    return;
  }
  std::unique_ptr<StringHash> memo(new (std::nothrow) StringHash(true));
  if (!memo) {
    memo_ = nullptr;  // lookups then walk the patterns every time
    return;
  }
  WordingIndexEntry& entry = wording_index_table[{*model, version}];
  entry.memo = std::move(memo);
  entry.count = 1;
  entry.changed = false;
  memo_ = entry.memo.get();

  const std::optional<WString> folder = ModelFolder(model);
  std::unique_ptr<WordingArchive> archive = open_archive_ ? open_archive_() : nullptr;
  if (!folder || !archive) return;
  StringHash::LoadCache(CacheFileRef(*folder + WT("index.dat"), lock_, module_, printer_), memo_,
                        archive->GetArchiveTime(), version.c_str());
}

void LangDB::DetachIndexMemo(const std::optional<WString>& model) {
  if (!model) return;
  StringHash* const memo = memo_;
  memo_ = nullptr;
  const ModuleLockHold hold(lock_);
  const auto found = wording_index_table.find({*model, memo_version_});
  if (found == wording_index_table.end() || !memo || found->second.memo.get() != memo) return;
  WordingIndexEntry& entry = found->second;
  --entry.count;
  if (memo_changed_) entry.changed = true;
  if (entry.count > 0) return;
  if (entry.changed) {
    try {
      const std::optional<WString> folder = ModelFolder(model);
      std::unique_ptr<WordingArchive> archive = open_archive_ ? open_archive_() : nullptr;
      if (folder && archive) {
        StringHash::SaveCache(CacheFileRef(*folder + WT("index.dat"), lock_, module_, printer_),
                              memo, kIndexCapacity, archive->GetArchiveTime(), true,
                              memo_version_.c_str());
      }
    } catch (...) {
      // The memo is dropped all the same; the walks are made again.
    }
  }
  wording_index_table.erase(found);
}

}  // namespace faxapi
