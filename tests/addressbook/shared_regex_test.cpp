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
  SharedRegex regex(u"^[0-9]{1,3}$");
  EXPECT_TRUE(regex.Match(u"123"));
  EXPECT_FALSE(regex.Match(u"1234"));
  EXPECT_FALSE(regex.Match(u"12\n"));
  EXPECT_FALSE(regex.Match(u"a12"));
  SharedRegex partial(u"[0-9]");
  EXPECT_FALSE(partial.Match(u"a1"));
}

TEST_F(SharedRegexTest, CapturesEveryGroupUnmatchedAsEmpty) {
  SharedRegex regex(u"^(a+)(?:-(b+))?(c*)$");
  std::vector<std::u16string> captures = {u"stale"};
  ASSERT_TRUE(regex.MatchCaptures(u"aa", captures));
  EXPECT_EQ(captures, (std::vector<std::u16string>{u"aa", u"aa", u"", u""}));
  ASSERT_TRUE(regex.MatchCaptures(u"a-bbc", captures));
  EXPECT_EQ(captures, (std::vector<std::u16string>{u"a-bbc", u"a", u"bb", u"c"}));
  EXPECT_FALSE(regex.MatchCaptures(u"b", captures));
  EXPECT_TRUE(captures.empty());
}

TEST_F(SharedRegexTest, MatchesUtf16UnitsOneByOne) {
  // Surrogates stay single units, so a pair is two characters of a set.
  const std::u16string surrogates = {u'^', u'[', 0xD800, u'-', 0xDFFF,
                                     u']', u'{', u'2',   u'}', u'$'};
  SharedRegex regex(surrogates);
  EXPECT_TRUE(regex.Match(u"\U0001F600"));
  EXPECT_FALSE(regex.Match(u"\u3042"));
  SharedRegex kana(u"^[\u3041-\u309E]+$");
  EXPECT_TRUE(kana.Match(u"\u3042\u3044"));
  EXPECT_FALSE(kana.Match(u"\u30A2"));
}

TEST_F(SharedRegexTest, PatternThatDoesNotCompileNeverMatches) {
  SharedRegex regex(u"^(unclosed$");
  EXPECT_FALSE(regex.EnsureCompiled());
  EXPECT_FALSE(regex.Match(u"(unclosed"));
  std::vector<std::u16string> captures = {u"stale"};
  EXPECT_FALSE(regex.MatchCaptures(u"(unclosed", captures));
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
    SharedRegex regex(u"^(x+)y$");
    std::barrier start(kThreads);
    std::atomic<int> matched{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&] {
        start.arrive_and_wait();
        std::vector<std::u16string> captures;
        if (regex.MatchCaptures(u"xxy", captures) && captures.size() == 2 && captures[1] == u"xx") {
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
  const std::u16string name =
      u"TolFaxAddressBookManager::Regex::" + std::u16string(id.begin(), id.end());
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  ASSERT_NE(mutex, nullptr);

  SharedRegex regex(u"^a$");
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
  EXPECT_EQ(MakeMutexName(u"a\\b\\\\c/d"), u"a/b//c/d");
  EXPECT_EQ(MakeMutexName(u""), u"");
}

}  // namespace
}  // namespace faxapi::addressbook
