/*
 * Times conversions between code-page, UTF-16 and UTF-8 text, and the parsing of a decimal text.
 * The code-page cases construct a machine with the page they need before converting; the UTF-8
 * round trip needs none.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "core/wide_text.h"
#include "support/scoped_machine.h"

namespace {

using faxapi::testing::CodePage;
using faxapi::testing::ScopedMachine;

void AnsiToWideAscii(benchmark::State& state) {
  ScopedMachine machine(CodePage(1252));
  const std::string text = "FAX Printer on CSR-Server 12";
  for (auto _ : state) benchmark::DoNotOptimize(faxapi::AnsiToWide(text));
}
BENCHMARK(AnsiToWideAscii);

void AnsiToWide932(benchmark::State& state) {
  ScopedMachine machine(CodePage(932));
  // In code page 932 the escaped bytes pair up into two-byte characters, so these 19 bytes make 12
  // UTF-16 units.
  const std::string text = "\x93\xFA\x96\x7B\x8C\xEA FAX \x83\x76\x83\x8A\x83\x93\x83\x5E";
  for (auto _ : state) benchmark::DoNotOptimize(faxapi::AnsiToWide(text));
}
BENCHMARK(AnsiToWide932);

void WideToAnsi1252(benchmark::State& state) {
  ScopedMachine machine(CodePage(1252));
  // Both non-ASCII characters exist in code page 1252, as the single bytes 0xE9 and 0x80.
  const std::u16string text = u"Caf\u00E9 \u20AC fax printer";
  for (auto _ : state) benchmark::DoNotOptimize(faxapi::WideToAnsi(text));
}
BENCHMARK(WideToAnsi1252);

void Utf8RoundTrip(benchmark::State& state) {
  const std::u16string text = u"{\"fax_number\":\"0123 456\",\"name\":\"Caf\u00E9 \u65E5\u672C\"}";
  for (auto _ : state) benchmark::DoNotOptimize(faxapi::Utf8ToWide(faxapi::WideToUtf8(text)));
}
BENCHMARK(Utf8RoundTrip);

void ParseRoundedInt(benchmark::State& state) {
  ScopedMachine machine;
  for (auto _ : state) benchmark::DoNotOptimize(faxapi::ParseRoundedInt(u"1234.56"));
}
BENCHMARK(ParseRoundedInt);

}  // namespace
