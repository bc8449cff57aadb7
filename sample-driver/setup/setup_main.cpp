// faxapi-setup: the sample fax driver on this Windows (a Wine prefix, above all), the counterpart
// of the stand-in's faxapi-machine.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sample_setup.h"

namespace {

using faxapi::setup::Utf8;

// Printed to stderr with exit code 2, both for a bare call and after a usage error. Options may
// stand before or after the positional words, because Words pulls them out by name.
constexpr char kUsage[] =
    "usage: faxapi-setup install-sample [--printer NAME] [--port PORT] [--from FOLDER]\n"
    "       faxapi-setup remove-printer NAME\n"
    "       faxapi-setup add-test-port PORT (REPLY_FOLDER | [--tcp-host ADDRESS]\n"
    "                    [--snmp-community TEXT] [--monitor-address ADDRESS] [--device-id TEXT])\n"
    "                    [--monitor FILE]\n"
    "       faxapi-setup map-port PORT UNIX_PATH\n"
    "       faxapi-setup show\n";

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The command's words: options with their values, then the positional words in order.
class Words {
 public:
  // Every Option call must come before the first Take: Option erases from words_, which would
  // shift the words that position_ counts.
  explicit Words(std::vector<std::wstring> words) : words_(std::move(words)) {}

  // Removes the first match and its value and returns the value, or fallback when the name is
  // absent. A repeated option stays behind, so Take or Finish refuses it later.
  std::wstring Option(const wchar_t* name, const std::wstring& fallback) {
    for (std::size_t i = 0; i < words_.size(); ++i) {
      if (words_[i] != name) continue;
      if (i + 1 == words_.size()) throw UsageError(Utf8(name) + " needs a value");
      std::wstring value = words_[i + 1];
      words_.erase(words_.begin() + static_cast<std::ptrdiff_t>(i), words_.begin() + static_cast<std::ptrdiff_t>(i) + 2);
      // An empty value is refused, so an empty fallback can only mean that the option was not
      // given.
      if (value.empty()) throw UsageError(Utf8(name) + " is empty");
      return value;
    }
    return fallback;
  }
  std::wstring Take(const char* what) {
    if (position_ == words_.size()) throw UsageError(std::string(what) + " is missing");
    // The known options are gone by now, so a word still starting with "--" is one that the
    // command does not have, or a repeated one.
    if (words_[position_].rfind(L"--", 0) == 0) {
      throw UsageError("unknown option " + Utf8(words_[position_]));
    }
    return words_[position_++];
  }
  bool More() const { return position_ < words_.size(); }
  void Finish() const {
    if (position_ < words_.size()) throw UsageError("unexpected " + Utf8(words_[position_]));
  }

 private:
  std::vector<std::wstring> words_;
  std::size_t position_ = 0;
};

// Each branch reads and checks its words before it calls into setup, so a usage error leaves the
// system unchanged. Failures travel as exceptions, hence the single return of 0.
int Run(const std::wstring& command, Words& words) {
  namespace setup = faxapi::setup;
  if (command == L"install-sample") {
    const std::wstring printer = words.Option(L"--printer", setup::kSamplePrinterName);
    const std::wstring port = words.Option(L"--port", L"FILE:");
    const std::wstring from = words.Option(L"--from", setup::DefaultSampleSource());
    words.Finish();
    // Called although InstallSamplePrinter installs a missing driver itself: this copies the files
    // again when the driver is already there.
    setup::InstallSampleDriver(from);
    setup::InstallSamplePrinter(printer, port, from);
  } else if (command == L"remove-printer") {
    const std::wstring printer = words.Take("NAME");
    words.Finish();
    setup::RemovePrinter(printer);
  } else if (command == L"add-test-port") {
    const std::wstring monitor = words.Option(L"--monitor", setup::DefaultTestMonitor());
    setup::TestPortReplies replies;
    replies.tcp_host = words.Option(L"--tcp-host", L"");
    replies.snmp_community = words.Option(L"--snmp-community", L"");
    replies.monitor_address = words.Option(L"--monitor-address", L"");
    replies.device_id = words.Option(L"--device-id", L"");
    const std::wstring port = words.Take("PORT");
    // A word left after PORT selects the folder form. With "P1 C:\replies" the folder is taken;
    // with "P1 --device-id X" only P1 was left, so the replies built from options are used.
    if (words.More()) {
      const std::wstring folder = words.Take("REPLY_FOLDER");
      words.Finish();
      setup::InstallTestPort(port, folder, monitor);
    } else {
      setup::InstallTestPort(port, replies, monitor);
    }
  } else if (command == L"map-port") {
    const std::wstring port = words.Take("PORT");
    const std::wstring path = words.Take("UNIX_PATH");
    words.Finish();
    setup::MapPortToFile(port, Utf8(path));
  } else if (command == L"show") {
    words.Finish();
    setup::Show(stdout);
  } else {
    throw UsageError("unknown command " + Utf8(command));
  }
  return 0;
}

}  // namespace

int main() {
  int count = 0;
  // The wide command line is fetched here because main without parameters gets none, and names may
  // hold characters outside the code page.
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments || count < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::wstring command = arguments[1];
  // The program name and the command are skipped; with a count of 2 the list is empty. The words
  // are copied, so the argument block can be freed next.
  Words words(std::vector<std::wstring>(arguments + 2, arguments + count));
  LocalFree(arguments);
  try {
    return Run(command, words);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "faxapi-setup: %s\n%s", error.what(), kUsage);
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "faxapi-setup %s: %s\n", Utf8(command).c_str(), error.what());
    return 1;
  }
}
