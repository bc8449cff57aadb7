#include "addressbook/shared_regex.h"

#include <algorithm>
#include <boost/xpressive/xpressive_dynamic.hpp>

#include "core/platform.h"
#include "core/wide_text.h"

namespace faxapi::addressbook {
namespace {

namespace xp = boost::xpressive;

// The engine has no traits for 16-bit units here: each UTF-16 unit becomes one wchar_t (a
// surrogate stays one unit), which matches what the engine sees where wchar_t has 16 bits.
std::wstring Widen(WStringView text) { return std::wstring(text.begin(), text.end()); }

WString Narrow(const std::wstring& text) {
  WString result(text.size(), WT('\0'));
  std::transform(text.begin(), text.end(), result.begin(),
                 [](wchar_t unit) { return static_cast<WCHAR>(unit); });
  return result;
}

// Holds the named mutex that serialises the first compilation of the process's expressions.
class CompileLock {
 public:
  CompileLock() {
    const WString name = MakeMutexName(WT("TolFaxAddressBookManager::Regex::") + ProcessIdText());
    mutex_ = CreateMutexW(nullptr, FALSE, name.c_str());
    if (mutex_ == nullptr) return;
    const DWORD wait = WaitForSingleObject(mutex_, INFINITE);
    owned_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
  }
  ~CompileLock() {
    if (mutex_ == nullptr) return;
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
  CompileLock(const CompileLock&) = delete;
  CompileLock& operator=(const CompileLock&) = delete;

  bool owned() const { return owned_; }

 private:
  static WString ProcessIdText() {
    const std::string digits = std::to_string(GetCurrentProcessId());
    return WString(digits.begin(), digits.end());
  }

  HANDLE mutex_ = nullptr;
  bool owned_ = false;
};

}  // namespace

struct SharedRegex::Compiled {
  xp::wsregex regex;
};

SharedRegex::SharedRegex(WString pattern) : pattern_(std::move(pattern)) {}

SharedRegex::~SharedRegex() = default;

bool SharedRegex::EnsureCompiled() {
  if (ready_.load(std::memory_order_acquire)) return true;
  try {
    CompileLock lock;
    if (!lock.owned()) return false;
    if (!ready_.load(std::memory_order_relaxed)) {
      auto compiled = std::make_unique<Compiled>();
      compiled->regex = xp::wsregex::compile(Widen(pattern_));
      compiled_ = std::move(compiled);
      ready_.store(true, std::memory_order_release);
    }
  } catch (...) {
    // A pattern that does not compile leaves the holder as it was.
  }
  return ready_.load(std::memory_order_acquire);
}

bool SharedRegex::Match(WStringView text) {
  if (!EnsureCompiled()) return false;
  try {
    return xp::regex_match(Widen(text), compiled_->regex);
  } catch (...) {
    return false;
  }
}

bool SharedRegex::MatchCaptures(WStringView text, std::vector<WString>& captures) {
  captures.clear();
  if (!EnsureCompiled()) return false;
  try {
    const std::wstring wide = Widen(text);
    xp::wsmatch match;
    if (!xp::regex_match(wide, match, compiled_->regex)) return false;
    std::vector<WString> found;
    found.reserve(match.size());
    for (const auto& sub : match) found.push_back(sub.matched ? Narrow(sub.str()) : WT(""));
    captures = std::move(found);
    return true;
  } catch (...) {
    captures.clear();
    return false;
  }
}

WString MakeMutexName(WStringView name) { return ToForwardSlashes(name); }

}  // namespace faxapi::addressbook
