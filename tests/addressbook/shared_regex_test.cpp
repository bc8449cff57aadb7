#include "addressbook/shared_regex.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "addressbook/expressions.h"
#include "support/scoped_machine.h"

namespace faxapi::addressbook {
namespace {

using faxapi::testing::ScopedMachine;

class SharedRegexTest : public ::testing::Test {
  ScopedMachine machine_;
};

TEST_F(SharedRegexTest, MatchesTheWholeText) {
  SharedRegex regex(WT("^[0-9]{1,3}$"));
  EXPECT_TRUE(regex.Match(WT("123")));
  EXPECT_FALSE(regex.Match(WT("1234")));
  EXPECT_FALSE(regex.Match(WT("12\n")));
  EXPECT_FALSE(regex.Match(WT("a12")));
  SharedRegex partial(WT("[0-9]"));
  EXPECT_FALSE(partial.Match(WT("a1")));
}

TEST_F(SharedRegexTest, CapturesEveryGroupUnmatchedAsEmpty) {
  SharedRegex regex(WT("^(a+)(?:-(b+))?(c*)$"));
  std::vector<WString> captures = {WT("stale")};
  ASSERT_TRUE(regex.MatchCaptures(WT("aa"), captures));
  EXPECT_EQ(captures, (std::vector<WString>{WT("aa"), WT("aa"), WT(""), WT("")}));
  ASSERT_TRUE(regex.MatchCaptures(WT("a-bbc"), captures));
  EXPECT_EQ(captures, (std::vector<WString>{WT("a-bbc"), WT("a"), WT("bb"), WT("c")}));
  EXPECT_FALSE(regex.MatchCaptures(WT("b"), captures));
  EXPECT_TRUE(captures.empty());
}

TEST_F(SharedRegexTest, MatchesUtf16UnitsOneByOne) {
  // Surrogates stay single units, so a pair is two characters of a set.
  const WString surrogates = {WT('^'), WT('['), 0xD800,  WT('-'), 0xDFFF,
                              WT(']'), WT('{'), WT('2'), WT('}'), WT('$')};
  SharedRegex regex(surrogates);
  EXPECT_TRUE(regex.Match(WT("\U0001F600")));
  EXPECT_FALSE(regex.Match(WT("\u3042")));
  SharedRegex kana(WT("^[\u3041-\u309E]+$"));
  EXPECT_TRUE(kana.Match(WT("\u3042\u3044")));
  EXPECT_FALSE(kana.Match(WT("\u30A2")));
}

TEST_F(SharedRegexTest, PatternThatDoesNotCompileNeverMatches) {
  SharedRegex regex(WT("^(unclosed$"));
  EXPECT_FALSE(regex.EnsureCompiled());
  EXPECT_FALSE(regex.Match(WT("(unclosed")));
  std::vector<WString> captures = {WT("stale")};
  EXPECT_FALSE(regex.MatchCaptures(WT("(unclosed"), captures));
  EXPECT_TRUE(captures.empty());
}

TEST_F(SharedRegexTest, EveryPatternOfTheAddressBookCompiles) {
  for (int index = 0; index < 6; ++index) {
    ASSERT_NE(OptionValueRegex(index), nullptr);
    EXPECT_TRUE(OptionValueRegex(index)->EnsureCompiled()) << index;
  }
  EXPECT_EQ(OptionValueRegex(6), nullptr);
  EXPECT_EQ(OptionValueRegex(-1), nullptr);
  for (SharedRegex* regex : {&DialSplitRegex(), &IpFaxAddressRegex(), &BracketedPartRegex(),
                             &MappedIpv6Regex(), &EmailDotAtomRegex(), &EmailDomainLiteralRegex(),
                             &CloudFaxNumberRegex(), &MachineNumberRegex(), &KanaReadingRegex()}) {
    EXPECT_TRUE(regex->EnsureCompiled())
        << std::string(regex->pattern().begin(), regex->pattern().end());
  }
}

TEST_F(SharedRegexTest, ThreadsArrivingTogetherAllSeeTheCompiledForm) {
  constexpr int kThreads = 8;
  for (int round = 0; round < 20; ++round) {
    SharedRegex regex(WT("^(x+)y$"));
    std::barrier start(kThreads);
    std::atomic<int> matched{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&] {
        start.arrive_and_wait();
        std::vector<WString> captures;
        if (regex.MatchCaptures(WT("xxy"), captures) && captures.size() == 2 &&
            captures[1] == WT("xx")) {
          ++matched;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(matched.load(), kThreads);
  }
}

TEST_F(SharedRegexTest, FirstCompilationWaitsForTheProcessMutex) {
  const std::string id = std::to_string(GetCurrentProcessId());
  const WString name = WT("TolFaxAddressBookManager::Regex::") + WString(id.begin(), id.end());
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  ASSERT_NE(mutex, nullptr);

  SharedRegex regex(WT("^a$"));
  std::atomic<bool> holding{false};
  std::atomic<bool> release{false};
  std::atomic<bool> compiled{false};
  std::thread owner([&] {
    ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
    holding = true;
    while (!release) std::this_thread::yield();
    ReleaseMutex(mutex);
  });
  while (!holding) std::this_thread::yield();
  std::thread user([&] { compiled = regex.EnsureCompiled(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(compiled.load());  // still waiting for the owner
  release = true;
  owner.join();
  user.join();
  EXPECT_TRUE(compiled.load());
  CloseHandle(mutex);
}

TEST(MakeMutexName, TurnsBackslashesIntoSlashes) {
  EXPECT_EQ(MakeMutexName(WT("a\\b\\\\c/d")), WT("a/b//c/d"));
  EXPECT_EQ(MakeMutexName(WT("")), WT(""));
}

}  // namespace
}  // namespace faxapi::addressbook
