#include "capabilities/lang_db.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>

#include "capabilities/capsdb.h"
#include "capabilities/capsdb_if.h"
#include "capabilities/ext_lang_storage.h"
#include "core/errors.h"
#include "core/module_lock.h"
#include "core/system_environment.h"
#include "core/wide_text.h"
#include "storage/json_helper.h"
#include "storage/string_hash.h"

namespace faxapi {
namespace {

constexpr WCHAR kEmptyText[] = WT("");
// Appended to the lookup key of a raw lookup, so that both forms are cached apart.
constexpr WCHAR kRawKeySuffix[] = WT("\u0007s");

const WCHAR* TextOrEmpty(const std::optional<WString>& text) {
  return text ? text->c_str() : kEmptyText;
}

std::int32_t IndexOf(std::uint32_t index) {
  return static_cast<std::int32_t>(
      std::min<std::uint32_t>(index, std::numeric_limits<std::int32_t>::max()));
}

bool IsAsciiAlnum(WCHAR unit) {
  return (unit >= WT('0') && unit <= WT('9')) || (unit >= WT('a') && unit <= WT('z')) ||
         (unit >= WT('A') && unit <= WT('Z'));
}

StringHash* NewTable(bool keep_order) {
  return NewOrThrow<StringHash>("Bad Allocation : StringHash.", keep_order);
}

// Releases a text of the capabilities database at the end of the scope, also a null one.
class ReleasedStream {
 public:
  ReleasedStream(CapsDBIF* database, WCHAR* text) : database_(database), text_(text) {}
  ~ReleasedStream() { database_->ReleaseStream(text_); }
  ReleasedStream(const ReleasedStream&) = delete;
  ReleasedStream& operator=(const ReleasedStream&) = delete;

  const WCHAR* get() const { return text_; }

 private:
  CapsDBIF* database_;
  WCHAR* text_;
};

// Sets a flag for the scope.
class FlagHold {
 public:
  explicit FlagHold(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagHold() { flag_ = false; }
  FlagHold(const FlagHold&) = delete;
  FlagHold& operator=(const FlagHold&) = delete;

 private:
  bool& flag_;
};

}  // namespace

LangDB* LangDB::Create(HMODULE module, ModuleLock* lock, PrinterHandle* printer,
                       CapsDBIF* caps_db) {
  return Create(module, lock, printer, caps_db, [module, lock, printer] {
    return OpenPrinterWordingArchive(module, lock, printer);
  });
}

LangDB* LangDB::Create(HMODULE module, ModuleLock* lock, PrinterHandle* printer, CapsDBIF* caps_db,
                       WordingArchiveOpener open_archive) {
  if (!caps_db) return nullptr;
  try {
    LangDB* store =
        new (std::nothrow) LangDB(module, lock, printer, caps_db, std::move(open_archive));
    if (!store) ThrowBadAllocation("Bad Allocation : LangDB.");
    store->Load();
    return store;
  } catch (...) {
    return nullptr;
  }
}

LangDB::LangDB(HMODULE module, ModuleLock* lock, PrinterHandle* printer, CapsDBIF* caps_db,
               WordingArchiveOpener open_archive)
    : module_(module),
      lock_(lock),
      printer_(printer),
      caps_db_(caps_db),
      open_archive_(std::move(open_archive)) {}

LangDB::~LangDB() { Unload(); }

bool LangDB::Load() {
  try {
    exact_.reset(NewTable(true));
    wildcard_.reset(NewTable(true));
    results_.reset(NewTable(false));
    placeholder_results_.reset(NewTable(false));

    std::unique_ptr<WordingArchive> archive = open_archive_ ? open_archive_() : nullptr;
    if (!archive) return false;
    ChooseLanguage(*archive);
    // An empty model name would make the wording folder itself the model's folder.
    const WCHAR* model = caps_db_->GetModelName();
    if (model && *model) model_ = model;

    const std::unique_ptr<ExtLangStorage> ext(ExtLangStorage::Create(module_, lock_, printer_));
    const WString version = ext && model_ ? ext->GetStoredVersion(model_->c_str()) : WString();
    bool loaded = LoadCaches(archive.get(), version);
    if (!loaded && language_) {
      bool from_ext = false;
      bool no_model_wording = false;
      if (model_ && !LoadWordingDocument(*archive, *language_, *model_, ext.get(), &from_ext)) {
        no_model_wording =
            !fallback_language_ ||
            !LoadWordingDocument(*archive, *fallback_language_, *model_, ext.get(), &from_ext);
      }
      loaded =
          LoadWordingDocument(*archive, *language_, kCommonName) ||
          (fallback_language_ && LoadWordingDocument(*archive, *fallback_language_, kCommonName));
      if (loaded) SaveCaches(archive.get(), from_ext, no_model_wording, version);
    }
    AttachIndexMemo(model_, version);
    return loaded;
  } catch (...) {
    return false;
  }
}

void LangDB::Unload() {
  try {
    DetachIndexMemo(model_);
  } catch (...) {
    memo_ = nullptr;
  }
  exact_.reset();
  wildcard_.reset();
  results_.reset();
  placeholder_results_.reset();
  model_.reset();
  language_.reset();
  fallback_language_.reset();
  language_list_.reset();
  in_prefix_fallback_ = false;
  memo_changed_ = false;
}

void LangDB::ChooseLanguage(WordingArchive& archive) {
  const Json::Value* choice = archive.GetDocument(kWordingFolder, kChoiceDocument);
  if (!choice) return;

  const WString mode = JsonGetValue(*choice, WT(".mode"));
  WString list;
  WString id_member;
  WString current_id;
  if (mode == WT("locale")) {
    list = WT(".locales");
    id_member = WT(".locale_id");
    current_id = SystemEnvironment().GetUILanguageId();
  } else if (mode == WT("user")) {
    list = WT(".users");
    id_member = WT(".login");
    current_id = SystemEnvironment().GetUserName(false);
  }

  WString candidate;
  if (!list.empty() && !id_member.empty() && !current_id.empty()) {
    const std::uint32_t entries = JsonPathGetSize(*choice, list);
    for (std::uint32_t i = 0; i < entries && candidate.empty(); ++i) {
      const PathArgs entry = PathArgsFromIndex(IndexOf(i));
      const WString language = JsonGetValue(*choice, list + WT("[%].language"), entry);
      const WString ids_path = list + WT("[%]") + id_member;
      const std::uint32_t ids = JsonPathGetSize(*choice, ids_path, entry);
      for (std::uint32_t j = 0; j < ids; ++j) {
        if (JsonGetValue(*choice, ids_path + WT("[%]"),
                         PathArgsFromIndices(IndexOf(i), IndexOf(j))) == current_id) {
          candidate = language;
          break;
        }
      }
    }
  }

  const WString default_language = JsonGetValue(*choice, WT(".default"));
  if (!fallback_language_) fallback_language_ = default_language;
  if (candidate.empty()) candidate = default_language;

  if (!language_) {
    const ReleasedStream value(caps_db_, caps_db_->GetItemCurrentValue(WT("displaylanguage")));
    if (!value.get() || WStringView(value.get()) == WT("system")) {
      language_ = candidate;
    } else {
      language_ = value.get();
    }
  }
}

bool LangDB::LoadWordingDocument(WordingArchive& archive, const WString& language,
                                 const WString& name, ExtLangStorage* ext, bool* from_ext) {
  try {
    if (language.empty() || name.empty()) return false;
    const WString escaped = EscapeFileName(name);
    const Json::Value* document = archive.GetDocument(kWordingFolder + escaped, language);
    Json::Value stored;
    if (!document && ext && ext->GetModelWording(escaped.c_str(), language.c_str(), stored)) {
      document = &stored;
    }
    if (from_ext) *from_ext = document == &stored;
    if (!document) return false;
    AddDocumentMembers(*document);
    return true;
  } catch (...) {
    return false;
  }
}

void LangDB::AddDocumentMembers(const Json::Value& document) {
  if (!document.isObject() || !exact_ || !wildcard_) return;
  for (auto member = document.begin(); member != document.end(); ++member) {
    const WString name = Utf8ToWide(member.name());
    const WString text = JsonGetValue(document, WT(".%"), PathArgsFromKey(name));
    for (const WString& piece : SplitString(name, WT("|"), true)) {
      StringHash& table = piece.find(WT('*')) == WString::npos ? *exact_ : *wildcard_;
      // Entries loaded earlier win.
      if (!table.Find(piece.c_str())) table.Insert(piece.c_str(), text.c_str());
    }
  }
}

const WCHAR* LangDB::GetWording(const WCHAR* key, INT flags) {
  if (!key) return kEmptyText;
  try {
    if (caps_db_) {
      const ReleasedStream answer(caps_db_, caps_db_->GetDisplayString(key, nullptr));
      if (answer.get() && *answer.get()) PutOverride(key, answer.get());
    }
    const WCHAR* text = Lookup(key, flags);
    return text ? text : kEmptyText;
  } catch (...) {
    return nullptr;
  }
}

const WCHAR* LangDB::GetWordingWithPrefix(const WCHAR* prefix, const WCHAR* key, INT flags) {
  if (!prefix || !key) return kEmptyText;
  try {
    const WString combined = WString(prefix) + WT("_") + key;
    if (caps_db_) {
      const ReleasedStream answer(caps_db_, caps_db_->GetDisplayString(prefix, key));
      if (answer.get() && *answer.get()) PutOverride(combined, answer.get());
    }
    const WCHAR* text = Lookup(combined.c_str(), flags);
    if ((!text || !*text) && !in_prefix_fallback_) {
      const FlagHold guard(in_prefix_fallback_);
      text = GetWording(key, flags);
    }
    return text ? text : kEmptyText;
  } catch (...) {
    return nullptr;
  }
}

const WCHAR* LangDB::GetLanguage() { return TextOrEmpty(language_); }

const WCHAR* LangDB::GetFallbackLanguage() { return TextOrEmpty(fallback_language_); }

void LangDB::ReloadIfModelChanged() {
  if (!language_ || !caps_db_) return;
  const WCHAR* model = caps_db_->GetModelName();
  if (!model || !*model) return;
  if (model_ && *model_ == model) return;
  Unload();
  Load();
}

bool LangDB::CheckExtWordingPackage(const WCHAR* package_path) {
  const std::unique_ptr<ExtLangStorage> ext(ExtLangStorage::Create(module_, lock_, printer_));
  return ext && ext->CheckPackage(package_path);
}

bool LangDB::RebuildExtWording(const WCHAR* model) {
  const std::unique_ptr<ExtLangStorage> ext(ExtLangStorage::Create(module_, lock_, printer_));
  return ext && ext->Rebuild(model);
}

const WCHAR* LangDB::GetLanguageList() {
  if (language_list_) return language_list_->c_str();
  try {
    std::unique_ptr<WordingArchive> archive = open_archive_ ? open_archive_() : nullptr;
    const Json::Value* choice =
        archive ? archive->GetDocument(kWordingFolder, kChoiceDocument) : nullptr;
    if (!choice) return kEmptyText;
    WString list = JsonGetValue(*choice, WT(".default")) + WT(",");
    const std::uint32_t count = JsonPathGetSize(*choice, WT(".locales"));
    for (std::uint32_t i = 0; i < count; ++i) {
      list += JsonGetValue(*choice, WT(".locales[%].language"), PathArgsFromIndex(IndexOf(i))) +
              WT(",");
    }
    language_list_ = std::move(list);
    return language_list_->c_str();
  } catch (...) {
    return kEmptyText;
  }
}

const WCHAR* LangDB::Lookup(const WCHAR* key, INT flags) {
  WString lookup_key = key;
  if (flags & kWordingRaw) lookup_key += kRawKeySuffix;
  if (results_) {
    if (const WCHAR* finished = results_->Find(lookup_key.c_str())) return finished;
  }
  if (exact_) {
    if (const WCHAR* raw = exact_->Find(key)) return FinishText(key, lookup_key, raw, flags);
  }
  if (flags & kWordingExactOnly) return nullptr;
  const WString pattern = ResolvePattern(key);
  if (pattern.empty() || !wildcard_) return nullptr;
  const WCHAR* raw = wildcard_->Find(pattern.c_str());
  return raw ? FinishText(key, lookup_key, raw, flags) : nullptr;
}

WString LangDB::ResolvePattern(const WCHAR* key) {
  const ModuleLockHold hold(lock_);
  if (memo_) {
    if (const WCHAR* pattern = memo_->Find(key)) return pattern;
  }
  WString pattern;
  if (wildcard_) {
    // From the pattern inserted last to the first.
    for (auto entry = wildcard_->Begin(); entry != wildcard_->End(); ++entry) {
      if (PathMatchSpecW(key, entry.key())) {
        pattern = entry.key();
        break;
      }
    }
  }
  if (memo_) memo_->Insert(key, pattern.c_str());
  memo_changed_ = true;
  return pattern;
}

const WCHAR* LangDB::FinishText(const WCHAR* key, const WString& lookup_key, const WCHAR* raw,
                                INT flags) {
  try {
    WString text = raw;
    if (text.find(WT('\\')) != WString::npos) text = UnescapeC(text);

    bool substituted = false;
    CDB_Item* item = nullptr;
    struct ItemRelease {
      CapsDBIF* database;
      CDB_Item*& item;
      ~ItemRelease() {
        if (item) database->ReleaseList(item);
      }
    } release{caps_db_, item};
    for (const bool maximum : {true, false}) {
      const WStringView placeholder = maximum ? WT("$max") : WT("$min");
      for (std::size_t at; (at = text.find(placeholder)) != WString::npos;) {
        if (!item && caps_db_) item = caps_db_->GetItem(key);
        if (!item) break;
        text.replace(at, placeholder.size(),
                     maximum ? FormatItemMaximum(item) : FormatItemMinimum(item));
        substituted = true;
      }
    }

    if (!(flags & kWordingRaw)) text = RemoveAcceleratorMark(text);

    StringHash* target = substituted ? placeholder_results_.get() : results_.get();
    if (!target || !target->Insert(lookup_key.c_str(), text.c_str())) return raw;
    return target->Find(lookup_key.c_str());
  } catch (...) {
    return raw;
  }
}

void LangDB::PutOverride(const WString& lookup_key, const WCHAR* text) {
  if (results_) results_->Insert(lookup_key.c_str(), text);  // a failed insert is ignored
}

WString LangDB::RemoveAcceleratorMark(const WString& text) {
  // "^(.*)[(]&[[:alnum:]][)](.*)$": the greedy first group takes the last "(&X)".
  if (text.size() >= 4) {
    for (std::size_t at = text.size() - 3; at-- > 0;) {
      if (text[at] == WT('(') && text[at + 1] == WT('&') && IsAsciiAlnum(text[at + 2]) &&
          text[at + 3] == WT(')')) {
        return text.substr(0, at) + text.substr(at + 4);
      }
    }
  }
  // "^(.*)&([[:alnum:]].*)$": the last "&" before a letter or digit.
  if (text.size() >= 2) {
    for (std::size_t at = text.size() - 1; at-- > 0;) {
      if (text[at] == WT('&') && IsAsciiAlnum(text[at + 1])) {
        return text.substr(0, at) + text.substr(at + 1);
      }
    }
  }
  return text;
}

}  // namespace faxapi
