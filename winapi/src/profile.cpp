// Private profile files, read as Windows reads them.
#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "change_watch.h"
#include "machine.h"

namespace {
using winapi_internal::NamesEqual;

struct Entry {
  std::u16string key;
  std::u16string value;
  bool has_value = false;  // a line without "=" names a key without a value
};

struct Section {
  std::u16string name;
  std::vector<Entry> entries;
};

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f';
}

std::u16string Trim(std::u16string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return std::u16string(text.substr(begin, end - begin));
}

// UTF-16 or UTF-8 with its byte-order mark, else text in the system code page.
std::u16string DecodeFile(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                    static_cast<unsigned char>(bytes[i + 1]) << 8);
    }
    return text;
  }
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return winapi_internal::FromUtf8(bytes.substr(3));
  if (bytes.empty()) return {};
  const int length = static_cast<int>(bytes.size());
  std::u16string text(
      static_cast<std::size_t>(MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0)),
      u'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, text.data(), static_cast<int>(text.size()));
  return text;
}

std::vector<Section> Parse(const std::u16string& text) {
  std::vector<Section> sections;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string line = Trim(std::u16string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == u';') continue;
    if (line[0] == u'[') {
      const std::size_t close = line.rfind(u']');
      if (close != std::u16string::npos) {
        sections.push_back(Section{Trim(std::u16string_view(line).substr(1, close - 1)), {}});
      }
      continue;
    }
    if (sections.empty()) continue;  // keys before the first section belong to none
    const std::size_t equals = line.find(u'=');
    if (equals == std::u16string::npos) {
      sections.back().entries.push_back(Entry{line, {}, false});
    } else {
      sections.back().entries.push_back(Entry{Trim(std::u16string_view(line).substr(0, equals)),
                                              Trim(std::u16string_view(line).substr(equals + 1)),
                                              true});
    }
  }
  return sections;
}

// One pair of matching single or double quotes around a value is removed.
std::u16string Unquote(const std::u16string& value) {
  if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\'') && value.back() == value[0]) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Copies one text: cut to fit, always terminated; answers the units copied.
DWORD CopyText(const std::u16string& text, LPWSTR buffer, DWORD size) {
  const DWORD copied = static_cast<DWORD>(std::min<std::size_t>(text.size(), size - 1));
  std::copy_n(text.data(), copied, buffer);
  buffer[copied] = 0;
  return copied;
}

// Copies a list of texts, each terminated, closed by one more NUL. When it does not fit, the last
// text that fits in part is cut, followed by two NULs, and size - 2 is answered.
DWORD CopyList(const std::vector<std::u16string>& texts, LPWSTR buffer, DWORD size) {
  if (size < 2) {
    buffer[0] = 0;
    return 0;
  }
  DWORD used = 0;
  for (const auto& text : texts) {
    if (used + text.size() + 1 > size - 1) {
      const DWORD room = used < size - 2 ? size - 2 - used : 0;
      std::copy_n(text.data(), room, buffer + used);
      buffer[size - 2] = 0;
      buffer[size - 1] = 0;
      return size - 2;
    }
    std::copy(text.begin(), text.end(), buffer + used);
    used += static_cast<DWORD>(text.size());
    buffer[used++] = 0;
  }
  buffer[used] = 0;
  if (used == 0) buffer[1] = 0;
  return used;
}

// The sections of a profile file, parsed again only when its content or the code page changes;
// null when it cannot be read.
std::shared_ptr<const std::vector<Section>> ReadProfile(const std::string& file) {
  const auto content = winapi_internal::ReadFileShared(file);
  if (!content) return nullptr;
  struct Parsed {
    std::shared_ptr<const std::string> content;
    std::uint32_t code_page = 0;
    std::shared_ptr<const std::vector<Section>> sections;
  };
  static std::mutex mutex;
  static std::map<std::string, Parsed> parsed;  // by file
  const std::uint32_t code_page = winapi_internal::Settings()->code_page;
  {
    const std::lock_guard lock(mutex);
    const auto found = parsed.find(file);
    if (found != parsed.end() && found->second.content == content &&
        found->second.code_page == code_page) {
      return found->second.sections;
    }
  }
  auto sections = std::make_shared<const std::vector<Section>>(Parse(DecodeFile(*content)));
  const std::lock_guard lock(mutex);
  if (parsed.size() >= 256) parsed.clear();  // machines of finished tests
  parsed.insert_or_assign(file, Parsed{content, code_page, sections});
  return sections;
}

std::u16string Qualify(LPCWSTR file_name) {
  const std::u16string name(file_name);
  if (name.size() >= 2 && name[1] == u':') return name;
  return u"C:\\Windows\\" + name;
}

}  // namespace

DWORD WINAPI GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR default_value,
                                      LPWSTR buffer, DWORD size, LPCWSTR file_name) {
  if (!buffer || size == 0) return 0;
  const winapi_internal::WatchedCall call;
  // The default loses its trailing blanks.
  std::u16string fallback = default_value ? default_value : u"";
  while (!fallback.empty() && fallback.back() == u' ') fallback.pop_back();

  std::shared_ptr<const std::vector<Section>> parsed;
  if (file_name && *file_name) {
    if (const auto host = winapi_internal::MapPathText(Qualify(file_name))) {
      parsed = ReadProfile(*host);
    }
  }
  const bool file_found = parsed != nullptr;
  static const std::vector<Section> kNone;
  const std::vector<Section>& sections = parsed ? *parsed : kNone;

  if (!section) {
    std::vector<std::u16string> names;
    for (const auto& s : sections) names.push_back(s.name);
    SetLastError(file_found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return CopyList(names, buffer, size);
  }
  const std::u16string wanted_section = Trim(section);
  const auto found = std::find_if(sections.begin(), sections.end(), [&](const Section& s) {
    return NamesEqual(s.name, wanted_section);
  });
  if (!key) {
    std::vector<std::u16string> keys;
    if (found != sections.end()) {
      for (const auto& entry : found->entries) keys.push_back(entry.key);
    }
    SetLastError(found != sections.end() ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    return CopyList(keys, buffer, size);
  }
  if (found != sections.end()) {
    const std::u16string wanted = Trim(key);
    for (const auto& entry : found->entries) {
      if (entry.has_value && NamesEqual(entry.key, wanted)) {
        SetLastError(ERROR_SUCCESS);
        return CopyText(Unquote(entry.value), buffer, size);
      }
    }
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return CopyText(fallback, buffer, size);
}
