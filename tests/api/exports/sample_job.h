// One fax job set through the setting exports (destinations, sender, cover page) and what its
// lock writes into "api_forced_setting": the export tests check it on the stand-in, the Windows
// tests on Wine's spooler, against the same items.
#pragma once

#include <faxapi.h>
#include <json/json.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace faxapi::testing {

// A destination record with its address.
class Destination {
 public:
  Destination(std::uint32_t line_type, const std::string& address)
      : bytes_(sizeof(std::uint32_t) + address.size() + 1) {
    std::memcpy(bytes_.data(), &line_type, sizeof line_type);
    std::memcpy(bytes_.data() + sizeof line_type, address.c_str(), address.size() + 1);
  }
  const IfxDestinationRecord* get() const {
    return reinterpret_cast<const IfxDestinationRecord*>(bytes_.data());
  }

 private:
  std::vector<char> bytes_;
};

template <std::size_t N>
void Put(char (&slot)[N], const std::string& text) {
  std::memset(slot, 0, N);
  std::memcpy(slot, text.data(), std::min(text.size(), N));
}

inline std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// Sets the sample job on a session; answers the calls that did not return 0, by name.
inline std::vector<std::string> SetSampleJob(IFXHANDLE h) {
  IfxDestinationNameRecord names{};
  Put(names.company, "Tolva Inc.");
  Put(names.contact, "A. Reader");
  IfxDestinationNameRecord none{};
  IfxCoverPageFromRecord from{};
  Put(from.company, "Example Ltd.");
  Put(from.contact, "B. Writer");
  Put(from.fax_number, "03-9999-0000");
  IfxCoverPageToRecord to{};
  Put(to.company, "Tolva Inc.");
  Put(to.contact, "A. Reader");
  const std::pair<const char*, std::function<std::int32_t()>> calls[] = {
      {"IfxSenderIndiv g3",
       [&] { return IfxSenderIndiv(h, Destination(IFX_LINE_G3, "03-1111-2222").get(), &names); }},
      {"IfxSenderIndiv mail",
       [&] {
         return IfxSenderIndiv(h, Destination(IFX_LINE_MAIL, "office@example.com").get(), &none);
       }},
      {"IfxSetSenderInfo", [&] { return IfxSetSenderInfo(h, "12", "secret"); }},
      {"IfxCoverPage", [&] { return IfxCoverPage(h, 2, 1); }},
      {"IfxCoverPageFrom", [&] { return IfxCoverPageFrom(h, &from); }},
      {"IfxCoverPageTo", [&] { return IfxCoverPageTo(h, &to); }},
      {"IfxCoverPageMessage", [&] { return IfxCoverPageMessage(h, "Please find the offer."); }},
  };
  std::vector<std::string> failed;
  for (const auto& [name, call] : calls) {
    if (call() != 0) failed.push_back(name);
  }
  return failed;
}

// The items of "api_forced_setting" that the sample job sets.
inline const std::vector<std::pair<std::string, std::string>>& SampleJobItems() {
  static const std::vector<std::pair<std::string, std::string>> items = {
      {"sendernumber", "12"},
      {"protectioncode", "secret"},
      {"coverletterprint", "on"},
      {"coverletter_to_type", "edit"},
      {"coverletter_date", "on"},
      {"coverletter_from_company", "Example Ltd."},
      {"coverletter_from_contact", "B. Writer"},
      {"coverletter_from_faxnumber", "03-9999-0000"},
      {"coverletter_to_company", "Tolva Inc."},
      {"coverletter_to_contact", "A. Reader"},
      {"coverletter_message", "on"},
      {"coverletter_message_text", "Please find the offer."},
  };
  return items;
}

// Where the sample job's items and its destination list differ from the record's items, one
// line each; empty when they agree.
inline std::vector<std::string> SampleJobDifferences(const Json::Value& items) {
  std::vector<std::string> differences;
  const auto differ = [&](const std::string& what, const std::string& expected,
                          const std::string& actual) {
    if (expected != actual) {
      differences.push_back(what + ": \"" + actual + "\", expected \"" + expected + "\"");
    }
  };
  if (!items.isObject()) return {"the record holds no JSON object"};
  for (const auto& [key, value] : SampleJobItems()) differ(key, value, items[key].asString());
  // Two destinations of 18 fields each: contact, company, ..., line type, address.
  const std::vector<std::string> parts = Split(items["destination_list"].asString(), '\a');
  differ("destination_list fields", "36", std::to_string(parts.size()));
  if (parts.size() == 36) {
    const std::pair<std::size_t, std::string> fields[] = {
        {0, "A. Reader"}, {2, "Tolva Inc."},           {16, "0"},
        {17, "03-1111-2222"}, {18 + 16, "2"}, {18 + 17, "office@example.com"}};
    for (const auto& [index, value] : fields) {
      differ("destination_list field " + std::to_string(index), value, parts[index]);
    }
  }
  return differences;
}

}  // namespace faxapi::testing
