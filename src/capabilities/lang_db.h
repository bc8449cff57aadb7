// The wording store: the display texts of one printer model in one display language, read from
// the metadata archive's wording documents, finished on first request and cached.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/locked_file.h"
#include "core/module_interface.h"
#include "core/platform.h"

namespace faxapi {

class CapsDBIF;
class ExtLangStorage;
class PrinterHandle;
class StringHash;
struct ModuleLock;

// The slot order is kept for the capabilities module, which may be handed the store. Texts
// answered point into the store: callers copy them at once.
class LangDBIF : public ModuleInterface {
 public:
  void* DeletingDestructor(unsigned int flags) final {
    return DestroyThroughVirtualDestructor(this, flags);
  }
  // "" for a null or unknown key; null only when the lookup failed.
  virtual const WCHAR* GetWording(const WCHAR* key, INT flags) = 0;
  // The key prefix "_" key, falling back to the key alone; "" when either is null or nothing is
  // found, null when the lookup failed.
  virtual const WCHAR* GetWordingWithPrefix(const WCHAR* prefix, const WCHAR* key, INT flags) = 0;
  // "" when none was chosen.
  virtual const WCHAR* GetLanguage() = 0;
  virtual const WCHAR* GetFallbackLanguage() = 0;
  virtual void ReloadIfModelChanged() = 0;
  virtual bool CheckExtWordingPackage(const WCHAR* package_path) = 0;
  virtual bool RebuildExtWording(const WCHAR* model) = 0;
  // ".default" and every locale entry's language, each followed by ","; "" when the choice
  // document cannot be read.
  virtual const WCHAR* GetLanguageList() = 0;
  // After the operations: its two slots under GCC follow every slot a module knows.
  virtual ~LangDBIF() = default;
};

// What the store reads from the metadata archive: its documents and its time. The system opens
// the printer's document store for it; the archive is opened afresh for each use.
class WordingArchive {
 public:
  virtual ~WordingArchive() = default;
  // The parsed document, owned by the archive object; null when missing.
  virtual const Json::Value* GetDocument(const WString& folder, const WString& name) = 0;
  virtual DateTimeStamp GetArchiveTime() = 0;
};
// Null when no archive can be opened.
using WordingArchiveOpener = std::function<std::unique_ptr<WordingArchive>()>;

// The printer's metadata archive through its document store; null when the store cannot be
// made.
std::unique_ptr<WordingArchive> OpenPrinterWordingArchive(HMODULE module, ModuleLock* lock,
                                                          PrinterHandle* printer);

// Lookup flags.
inline constexpr INT kWordingExactOnly = 0x1;  // neither the memo nor the patterns
inline constexpr INT kWordingRaw = 0x2;        // the accelerator mark is kept

class LangDB : public LangDBIF {
 public:
  static constexpr WCHAR kWordingFolder[] = WT("metadata/wording/");
  static constexpr WCHAR kChoiceDocument[] = WT("wording.json");
  static constexpr WCHAR kCommonName[] = WT("common");

  // Null without a capabilities database or when memory is short; otherwise the loaded store,
  // whatever the load achieved. Module, lock, printer and database are borrowed.
  static LangDB* Create(HMODULE module, ModuleLock* lock, PrinterHandle* printer,
                        CapsDBIF* caps_db);
  // The same over another source of archive documents.
  static LangDB* Create(HMODULE module, ModuleLock* lock, PrinterHandle* printer, CapsDBIF* caps_db,
                        WordingArchiveOpener open_archive);

  ~LangDB() override;
  LangDB(const LangDB&) = delete;
  LangDB& operator=(const LangDB&) = delete;

  const WCHAR* GetWording(const WCHAR* key, INT flags) override;
  const WCHAR* GetWordingWithPrefix(const WCHAR* prefix, const WCHAR* key, INT flags) override;
  const WCHAR* GetLanguage() override;
  const WCHAR* GetFallbackLanguage() override;
  void ReloadIfModelChanged() override;
  bool CheckExtWordingPackage(const WCHAR* package_path) override;
  bool RebuildExtWording(const WCHAR* model) override;
  const WCHAR* GetLanguageList() override;

  // True when tables were filled, from the cache files or from a common document.
  bool Load();
  void Unload();

  // Removes the last accelerator mark: "(&X)" as a whole, else the "&" before a letter or digit
  // (ASCII). Other texts are answered unchanged.
  static WString RemoveAcceleratorMark(const WString& text);

 protected:
  // An empty store over nothing, for stand-ins that answer lookups themselves.
  LangDB() : LangDB(nullptr, nullptr, nullptr, nullptr, nullptr) {}

 private:
  LangDB(HMODULE module, ModuleLock* lock, PrinterHandle* printer, CapsDBIF* caps_db,
         WordingArchiveOpener open_archive);

  void ChooseLanguage(WordingArchive& archive);
  // Adds the document's keys that the tables lack yet; false without the document. The stored
  // extended wording stands in for a model document the archive lacks.
  bool LoadWordingDocument(WordingArchive& archive, const WString& language, const WString& name,
                           ExtLangStorage* ext = nullptr, bool* from_ext = nullptr);
  void AddDocumentMembers(const Json::Value& document);
  // The finished text, or null when nothing is found.
  const WCHAR* Lookup(const WCHAR* key, INT flags);
  // The wildcard pattern for the key, from the memo or the walk; "" when none matches.
  WString ResolvePattern(const WCHAR* key);
  const WCHAR* FinishText(const WCHAR* key, const WString& lookup_key, const WCHAR* raw, INT flags);
  void PutOverride(const WString& lookup_key, const WCHAR* text);

  // Wording cache files and the process-wide index memo (lang_db_cache.cpp).
  bool LoadCaches(WordingArchive* archive, const WString& version);
  void SaveCaches(WordingArchive* archive, bool from_ext_wording, bool no_model_wording,
                  const WString& version);
  // The memo of the model under the extended-wording version: resolutions made under another
  // version are not used, neither in this process nor from index.dat.
  void AttachIndexMemo(const std::optional<WString>& model, const WString& version);
  void DetachIndexMemo(const std::optional<WString>& model);

  HMODULE module_;
  ModuleLock* lock_;
  PrinterHandle* printer_;
  CapsDBIF* caps_db_;
  WordingArchiveOpener open_archive_;

  std::unique_ptr<StringHash> exact_;
  std::unique_ptr<StringHash> wildcard_;
  std::unique_ptr<StringHash> results_;
  std::unique_ptr<StringHash> placeholder_results_;
  StringHash* memo_ = nullptr;  // shared through the process-wide index table
  WString memo_version_;        // the extended-wording version the memo belongs to

  std::optional<WString> language_;
  std::optional<WString> fallback_language_;
  std::optional<WString> model_;
  std::optional<WString> language_list_;
  bool in_prefix_fallback_ = false;
  bool memo_changed_ = false;
};

}  // namespace faxapi
