#include "tool.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace faxapi_machine {
namespace fs = std::filesystem;

std::optional<std::string> Arguments::Option(const std::string& name) {
  std::vector<std::string> values = Options(name);
  if (values.size() > 1) throw UsageError(name + " is given more than once");
  if (values.empty()) return std::nullopt;
  return values.front();
}

std::vector<std::string> Arguments::Options(const std::string& name) {
  std::vector<std::string> values;
  for (auto it = tokens_.begin(); it != tokens_.end();) {
    if (*it != name) {
      ++it;
      continue;
    }
    if (std::next(it) == tokens_.end()) throw UsageError(name + " needs a value");
    values.push_back(*std::next(it));
    it = tokens_.erase(it, std::next(it, 2));
  }
  return values;
}

std::string Arguments::Take(const std::string& what) {
  if (tokens_.empty()) throw UsageError(what + " is missing");
  if (tokens_.front().rfind("--", 0) == 0) throw UsageError("unknown option " + tokens_.front());
  std::string value = tokens_.front();
  tokens_.erase(tokens_.begin());
  return value;
}

void Arguments::Finish() const {
  if (tokens_.empty()) return;
  if (tokens_.front().rfind("--", 0) == 0) throw UsageError("unknown option " + tokens_.front());
  throw UsageError("unexpected argument \"" + tokens_.front() + "\"");
}

std::uint32_t ParseNumber(const std::string& text, const std::string& what) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  const bool valid =
      !digits.empty() && std::all_of(digits.begin(), digits.end(), [hex](unsigned char c) {
        return hex ? std::isxdigit(c) != 0 : std::isdigit(c) != 0;
      });
  if (!valid) throw UsageError(what + " \"" + text + "\" is not a number");
  const unsigned long long value = std::stoull(digits.substr(0, 17), nullptr, hex ? 16 : 10);
  if (digits.size() > 16 || value > 0xFFFFFFFFull) {
    throw UsageError(what + " \"" + text + "\" does not fit in 32 bits");
  }
  return static_cast<std::uint32_t>(value);
}

std::vector<std::uint8_t> ReadWholeFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw UsageError("cannot read " + file.string());
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void UseMachine(const std::string& dir, bool create) {
  if (dir.empty()) throw UsageError("DIR is empty");
  const fs::path folder = fs::absolute(dir);
  std::error_code error;
  if (create) {
    for (const char* part : {"drive_c", "spooler", "registry", "objects"}) {
      fs::create_directories(folder / part, error);
      if (error) throw std::runtime_error("cannot make " + (folder / part).string());
    }
  } else if (!fs::is_regular_file(folder / "machine.json", error)) {
    throw UsageError(dir + " is not a machine folder (make one with: faxapi-machine init " + dir +
                     ")");
  }
  ::setenv("FAXAPI_MACHINE", folder.c_str(), 1);
}

}  // namespace faxapi_machine
