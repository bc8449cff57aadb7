#include "jobcode/job_code_translator.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "jobcode/jobcode_probe.h"
#include "jobcode/translator_pairs.h"
#include "support/scoped_machine.h"

namespace faxapi {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const fs::path kDriver = FAXAPI_SAMPLE_DRIVER_DIR;
const fs::path kVariants = FAXAPI_JOBCODE_VARIANTS_DIR;
constexpr WCHAR kModulePath[] = WT("C:\\Drv\\tolvfxjc.dll");
constexpr char kModuleKey[] = "JobCode_DllName=tolvfxjc.dll\n";

Bytes BytesOf(const CallbackBuffer& buffer) {
  return buffer.size ? Bytes(buffer.data, buffer.data + buffer.size) : Bytes();
}
Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string TextOf(const CallbackBuffer& buffer) {
  return buffer.size ? std::string(reinterpret_cast<const char*>(buffer.data), buffer.size) : "";
}

// The configuration module in C:\Drv with an ini file, and a job-code module beside it.
// A module frees a translator through its first slot: the most derived destructor runs, and the
// object is freed only with flag 1.
TEST(JobCodeTranslatorSlots, TheFirstSlotDestroysTheMostDerivedObject) {
  struct Counted final : JobCodeTranslator {
    explicit Counted(int* count) : JobCodeTranslator(nullptr), count_(count) {}
    ~Counted() override { ++*count_; }
    int* count_;
  };
  int destroyed = 0;
  ModuleInterface* const on_heap = new Counted(&destroyed);
  on_heap->DeletingDestructor(ModuleInterface::kFreeObject);  // a leak shows under the sanitizers
  EXPECT_EQ(destroyed, 1);

  alignas(Counted) std::byte place[sizeof(Counted)];
  ModuleInterface* const in_place = new (place) Counted(&destroyed);
  EXPECT_EQ(in_place->DeletingDestructor(0), in_place);
  EXPECT_EQ(destroyed, 2);
}

class TranslatorFixture : public ::testing::Test {
 protected:
  void Install(const fs::path& module, const std::string& common_scope = kModuleKey) {
    const fs::path folder = machine_.drive_c() / "Drv";
    fs::create_directories(folder);
    if (!fs::exists(folder / "tolvfxui.dll")) {
      fs::copy_file(kDriver / "tolvfxui.dll", folder / "tolvfxui.dll");
    }
    if (!module.empty()) {
      // A new file, never one that a process may still have mapped.
      fs::remove(folder / "tolvfxjc.dll");
      fs::copy_file(module, folder / "tolvfxjc.dll");
    }
    WriteIni(common_scope);
    if (!config_) {
      config_ = LoadLibraryExW(WT("C:\\Drv\\tolvfxui.dll"), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    ASSERT_TRUE(config_);
    translator_.reset(JobCodeTranslator::Create(config_));
    ASSERT_TRUE(translator_);
  }

  void WriteIni(const std::string& common_scope) {
    std::ofstream(machine_.drive_c() / "Drv" / "tolvfxcl.ini", std::ios::trunc)
        << "[common_scope]\n"
        << common_scope << "\n";
  }

  // Installs a probe and holds it loaded, so that its record outlives the translator's loads.
  JCProbeState& InstallProbe(const char* variant) {
    Install(kVariants / variant);
    probe_ = LoadLibraryExW(kModulePath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!probe_) throw std::runtime_error("the probe does not load");
    auto state = reinterpret_cast<JCProbe_State_F>(
        reinterpret_cast<void (*)()>(GetProcAddress(probe_, "JCProbe_State")));
    return *state();
  }

  void TearDown() override {
    translator_.reset();
    if (probe_) FreeLibrary(probe_);
    if (config_) FreeLibrary(config_);
  }

  static bool ModuleLoaded() {
    HMODULE module = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, kModulePath, &module);
  }

  testing::ScopedMachine machine_;
  HMODULE config_ = nullptr;
  HMODULE probe_ = nullptr;
  std::unique_ptr<JobCodeTranslator> translator_;
};

// The sample module, through its interface record and through its DDT_* exports.
struct SampleModule {
  const char* name;
  fs::path file;
  int mode;
};

void PrintTo(const SampleModule& module, std::ostream* out) { *out << module.name; }

class SampleModuleTest : public TranslatorFixture,
                         public ::testing::WithParamInterface<SampleModule> {};

TEST_P(SampleModuleTest, StoredValuesEncodeVisiblyAndDecodeBack) {
  Install(GetParam().file);
  const std::string value = std::string("{\"a\":\"1\"}\0\xff", 11);
  const CallbackBuffer encoded = translator_->EncodeStoredValue(CallbackBuffer(BytesOf(value)));
  EXPECT_EQ(translator_->mode(), GetParam().mode);
  const std::string text = TextOf(encoded);
  EXPECT_EQ(text.rfind("TOLVA-JC1:3:", 0), 0u) << text;
  EXPECT_EQ(text.find("\"a\""), std::string::npos);
  EXPECT_EQ(TextOf(translator_->DecodeStoredValue(encoded)), value);
  // What was never encoded does not decode.
  EXPECT_EQ(translator_->DecodeStoredValue(CallbackBuffer(BytesOf(value))).size, 0u);
  // Nor does a value encoded with other parameters.
  const CallbackBuffer other =
      translator_->EncodeWithParams(CallbackBuffer(BytesOf(value)), "other", "pair");
  EXPECT_EQ(TextOf(other).rfind("TOLVA-JC1:3:", 0), 0u);
  EXPECT_EQ(translator_->DecodeStoredValue(other).size, 0u);
  EXPECT_EQ(TextOf(translator_->DecodeWithParams(other, "other", "pair")), value);
}

TEST_P(SampleModuleTest, EveryOperationOfTheModeTranslates) {
  Install(GetParam().file);
  const bool jc = GetParam().mode == 1;
  CallbackBuffer out;
  ASSERT_TRUE(translator_->TranslateBytes(CallbackBuffer(BytesOf("ab")), out));
  EXPECT_EQ(TextOf(out), std::string(jc ? "TOLVA-JC1:1:00000000:" : "TOLVA-JC1:4:00000000:") +
                             "\x3b\x38" + std::string(1, '\0'));
  ASSERT_TRUE(translator_->TranslateText("ab", out));
  EXPECT_EQ(TextOf(out), std::string(jc ? "TOLVA-JC1:4:" : "TOLVA-JC1:2:") + "00000000:\x3b\x38");
  ASSERT_TRUE(translator_->EncryptDes04a(WT("user"), "ab", WT("key"), out));
  EXPECT_EQ(TextOf(out).rfind(jc ? "TOLVA-JC1:2:" : "TOLVA-JC1:1:", 0), 0u);
  EXPECT_EQ(translator_->EncryptAes11a(WT("user"), "ab", WT("key"), out), jc);
  const BYTE raw[] = {1, 2};
  EXPECT_EQ(translator_->EncryptAes11aRaw(raw, 2, "ab", raw, 2, out), jc);
  EXPECT_EQ(TextOf(translator_->TranslateKind7(CallbackBuffer(BytesOf("ab")), "f", "s"))
                .rfind("TOLVA-JC1:7:", 0),
            jc ? 0u : std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SampleModuleTest,
    ::testing::Values(SampleModule{"InterfaceRecord", kDriver / "tolvfxjc.dll", 1},
                      SampleModule{"Exports", kVariants / "tolvfxjc_ddt.dll", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TranslatorFixture, AValueStoredThroughOneModeDecodesThroughTheOther) {
  Install(kDriver / "tolvfxjc.dll");
  const CallbackBuffer encoded = translator_->EncodeStoredValue(CallbackBuffer(BytesOf("v")));
  translator_.reset();
  Install(kVariants / "tolvfxjc_ddt.dll");
  EXPECT_EQ(TextOf(translator_->DecodeStoredValue(encoded)), "v");
  EXPECT_EQ(translator_->mode(), 0);
}

// The stored-value pair is a setting of the build, whatever the ini file holds.
TEST_F(TranslatorFixture, StoredValuesTakeThePairOfTheBuild) {
  Install(kDriver / "tolvfxjc.dll");
  const TranslatorPair pair = TranslatorPair::StoredValue();
  const CallbackBuffer encoded = translator_->EncodeStoredValue(CallbackBuffer(BytesOf("v")));
  EXPECT_EQ(TextOf(translator_->DecodeWithParams(encoded, pair.first(), pair.second())), "v");
  WriteIni(std::string(kModuleKey) +
           "JobCode_StoredValueParam1=other\nJobCode_StoredValueParam2=pair\n");
  translator_.reset(JobCodeTranslator::Create(config_));
  EXPECT_EQ(TextOf(translator_->DecodeStoredValue(encoded)), "v");
  EXPECT_EQ(BytesOf(translator_->EncodeStoredValue(CallbackBuffer(BytesOf("v")))),
            BytesOf(encoded));
}

TEST_F(TranslatorFixture, WithoutTheModuleKeyNothingLoadsUntilTheKeyIsThere) {
  Install(kDriver / "tolvfxjc.dll", "");
  CallbackBuffer out;
  EXPECT_FALSE(translator_->TranslateText("ab", out));
  EXPECT_FALSE(translator_->EncryptDes04a(WT("u"), "ab", WT("k"), out));
  EXPECT_EQ(translator_->EncodeStoredValue(CallbackBuffer(BytesOf("v"))).size, 0u);
  EXPECT_EQ(translator_->DecodeWithParams(CallbackBuffer(BytesOf("v")), "a", "b").size, 0u);
  EXPECT_FALSE(translator_->loaded());
  EXPECT_FALSE(ModuleLoaded());
  // Nothing was kept: the next operation tries again.
  WriteIni(kModuleKey);
  EXPECT_TRUE(translator_->TranslateText("ab", out));
  EXPECT_TRUE(translator_->loaded());
  EXPECT_TRUE(ModuleLoaded());
  translator_.reset();
  EXPECT_FALSE(ModuleLoaded());
}

TEST_F(TranslatorFixture, NoConfigurationModuleLoadsNothing) {
  std::unique_ptr<JobCodeTranslator> translator(JobCodeTranslator::Create(nullptr));
  ASSERT_TRUE(translator);
  EXPECT_FALSE(translator->Load());
  CallbackBuffer out;
  EXPECT_FALSE(translator->TranslateText("ab", out));
}

TEST_F(TranslatorFixture, TheInterfaceRecordOfTheFirstAcceptedVersionIsUsedAndGivenBack) {
  JCProbeState& probe = InstallProbe("tolvfxjc_probe.dll");
  probe.refused_versions[0] = 644;
  probe.refused_versions[1] = 643;
  ASSERT_TRUE(translator_->Load());
  EXPECT_EQ(translator_->mode(), 1);
  ASSERT_EQ(probe.get_interface_calls, 3);
  EXPECT_EQ(probe.versions_asked[0], 644u);
  EXPECT_EQ(probe.versions_asked[1], 643u);
  EXPECT_EQ(probe.versions_asked[2], 642u);
  EXPECT_TRUE(translator_->Load());
  EXPECT_EQ(probe.get_interface_calls, 3);
  translator_->Unload();
  EXPECT_EQ(probe.records_disposed, 1);
  // The next operation loads again.
  CallbackBuffer out;
  EXPECT_TRUE(translator_->TranslateText("ab", out));
  EXPECT_EQ(probe.get_interface_calls, 6);
  translator_.reset();
  EXPECT_EQ(probe.records_out, 2);
  EXPECT_EQ(probe.records_disposed, 2);
}

TEST_F(TranslatorFixture, AnInterfaceThatRefusesEveryVersionBindsNothing) {
  JCProbeState& probe = InstallProbe("tolvfxjc_probe.dll");
  probe.refused_versions[0] = 644;
  probe.refused_versions[1] = 643;
  probe.refused_versions[2] = 642;
  CallbackBuffer out;
  EXPECT_FALSE(translator_->TranslateText("ab", out));
  EXPECT_EQ(probe.get_interface_calls, 3);
  // The module's DDT_* exports are not used in its place.
  EXPECT_EQ(probe.creates, 0);
  // Nor is an answer of success without a record.
  probe.refused_versions[0] = probe.refused_versions[1] = probe.refused_versions[2] = 0;
  probe.null_record = true;
  EXPECT_FALSE(translator_->TranslateText("ab", out));
  EXPECT_EQ(probe.creates, 0);
  EXPECT_FALSE(translator_->loaded());
}

TEST_F(TranslatorFixture, ExportsAreUsedOnlyWhenAllFourAreThere) {
  JCProbeState& partial = InstallProbe("tolvfxjc_probe_ddt_partial.dll");
  CallbackBuffer out;
  EXPECT_FALSE(translator_->TranslateText("ab", out));
  EXPECT_EQ(translator_->DecodeWithParams(CallbackBuffer(BytesOf("ab")), "a", "b").size, 0u);
  EXPECT_EQ(partial.creates, 0);
  translator_.reset();
  FreeLibrary(probe_);
  probe_ = nullptr;

  JCProbeState& probe = InstallProbe("tolvfxjc_probe_ddt.dll");
  EXPECT_TRUE(translator_->TranslateText("ab", out));
  EXPECT_EQ(translator_->mode(), 0);
  EXPECT_EQ(probe.creates, 1);
}

// What each operation hands the module, in both modes.
struct OperationCase {
  const char* name;
  // Runs the operation; answers whether it succeeded.
  std::function<bool(JobCodeTranslator&)> run;
  INT jc_kind, jc_information;  // -1: not called
  INT ddt_kind, ddt_information;
  DWORD block_length;  // 0: no block
};

const BYTE kRawUser[] = {'u', 0, 's'};
const BYTE kRawKey[] = {'k', 'y'};

const OperationCase kOperations[] = {
    {"TranslateBytes",
     [](JobCodeTranslator& t) {
       CallbackBuffer out;
       return t.TranslateBytes(CallbackBuffer(BytesOf("abc")), out) &&
              BytesOf(out) == Bytes{'c', 'b', 'a', 0};
     },
     1, -1, 4, -1, 0},
    {"TranslateText",
     [](JobCodeTranslator& t) {
       CallbackBuffer out;
       return t.TranslateText("abc", out) && TextOf(out) == "cba";
     },
     4, -1, 2, -1, 0},
    {"EncryptDes04a",
     [](JobCodeTranslator& t) {
       CallbackBuffer out;
       return t.EncryptDes04a(WT("user"), "abc", WT("key"), out) && TextOf(out) == "cba";
     },
     2, 256, 1, 2, 16},
    {"EncryptAes11a",
     [](JobCodeTranslator& t) {
       CallbackBuffer out;
       return t.EncryptAes11a(WT("user"), "abc", WT("key"), out) && TextOf(out) == "cba";
     },
     8, 259, -1, -1, 16},
    {"EncryptAes11aRaw",
     [](JobCodeTranslator& t) {
       CallbackBuffer out;
       return t.EncryptAes11aRaw(kRawUser, 3, "abc", kRawKey, 2, out) && TextOf(out) == "cba";
     },
     8, 260, -1, -1, 32},
    {"EncodeWithParams",
     [](JobCodeTranslator& t) {
       return TextOf(t.EncodeWithParams(CallbackBuffer(BytesOf("abc")), "first-long",
                                        "second-long")) == "cba";
     },
     3, 257, 3, 3, 15},
    {"DecodeWithParams",
     [](JobCodeTranslator& t) {
       return TextOf(t.DecodeWithParams(CallbackBuffer(BytesOf("abc")), "first-long",
                                        "second-long")) == "cba";
     },
     259, 257, 259, 3, 15},
    {"TranslateKind7",
     [](JobCodeTranslator& t) {
       return TextOf(t.TranslateKind7(CallbackBuffer(BytesOf("abc")), "first-long",
                                      "second-long")) == "cba";
     },
     7, 258, -1, -1, 48},
};

struct OperationInMode {
  OperationCase operation;
  bool jc;
};

void PrintTo(const OperationInMode& c, std::ostream* out) {
  *out << c.operation.name << (c.jc ? " JC" : " DDT");
}

class OperationTest : public TranslatorFixture,
                      public ::testing::WithParamInterface<OperationInMode> {};

TEST_P(OperationTest, HandsTheModuleItsKindBlockAndInput) {
  const auto& [operation, jc] = GetParam();
  JCProbeState& probe = InstallProbe(jc ? "tolvfxjc_probe.dll" : "tolvfxjc_probe_ddt.dll");
  const INT kind = jc ? operation.jc_kind : operation.ddt_kind;
  const INT information = jc ? operation.jc_information : operation.ddt_information;
  const bool called = kind != -1;
  EXPECT_EQ(operation.run(*translator_), called);
  if (!called) {
    EXPECT_EQ(probe.creates, 0);
    return;
  }
  ASSERT_EQ(probe.creates, 1);
  const JCProbeTranslation& call = probe.translations[0];
  EXPECT_EQ(call.kind, kind);
  EXPECT_TRUE(call.disposed);
  EXPECT_EQ(call.translate_calls, 2);
  EXPECT_TRUE(call.output_null_first);
  EXPECT_EQ(call.second_capacity, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(call.input), call.input_length), "abc");
  EXPECT_EQ(call.info_set, information != -1);
  if (information == -1) return;
  EXPECT_EQ(call.information, information);
  EXPECT_EQ(call.block_length, operation.block_length);
  const std::string block(reinterpret_cast<const char*>(call.block), call.block_length);
  switch (operation.block_length) {
    case 15:
      EXPECT_EQ(block, std::string("first-lo"
                                   "second-",
                                   15));
      break;
    case 48:
      EXPECT_EQ(block,
                std::string("first-long\0\0\0\0\0\0second-long", 27) + std::string(21, '\0'));
      break;
    case 16:
      EXPECT_EQ(WString(call.user_name), WT("user"));
      EXPECT_EQ(WString(call.key), WT("key"));
      break;
    case 32:
      EXPECT_EQ(call.raw_user_name_count, 3u);
      EXPECT_EQ(call.raw_key_count, 2u);
      EXPECT_EQ(0, std::memcmp(call.raw_user_name, kRawUser, 3));
      EXPECT_EQ(0, std::memcmp(call.raw_key, kRawKey, 2));
      EXPECT_EQ(block.substr(12, 4), std::string(4, '\0'));
      EXPECT_EQ(block.substr(28, 4), std::string(4, '\0'));
      break;
  }
}

std::vector<OperationInMode> AllOperations() {
  std::vector<OperationInMode> cases;
  for (const bool jc : {true, false}) {
    for (const OperationCase& operation : kOperations) cases.push_back({operation, jc});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Operations, OperationTest, ::testing::ValuesIn(AllOperations()),
                         [](const auto& info) {
                           return std::string(info.param.operation.name) +
                                  (info.param.jc ? "JC" : "DDT");
                         });

TEST_F(TranslatorFixture, ShortPairStringsAreZeroFilled) {
  JCProbeState& probe = InstallProbe("tolvfxjc_probe.dll");
  translator_->EncodeWithParams(CallbackBuffer(BytesOf("abc")), "ab", nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(probe.translations[0].block), 15),
            std::string("ab") + std::string(13, '\0'));
}

// A module that refuses a step: false or an empty buffer, the output emptied, the handle
// disposed whenever one was made.
struct RefusalCase {
  const char* name;
  INT JCProbeState::*answer;  // null: the module reports a needed size of 0
  bool created;
  bool emptied;  // false: the output is left as it was
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class RefusalTest : public TranslatorFixture, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, FailsAndDisposesTheHandle) {
  JCProbeState& probe = InstallProbe("tolvfxjc_probe.dll");
  if (GetParam().answer) {
    probe.*GetParam().answer = 5;
  } else {
    probe.size_zero = true;
  }
  CallbackBuffer out(BytesOf("old"));
  EXPECT_FALSE(translator_->EncryptDes04a(WT("user"), "abc", WT("key"), out));
  EXPECT_EQ(TextOf(out), GetParam().emptied ? "" : "old");
  EXPECT_EQ(translator_->EncodeWithParams(CallbackBuffer(BytesOf("abc")), "a", "b").size, 0u);
  EXPECT_EQ(probe.creates, 2);
  EXPECT_EQ(probe.disposes, GetParam().created ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RefusalTest,
    ::testing::Values(RefusalCase{"Create", &JCProbeState::create_result, false, true},
                      RefusalCase{"SetInfo", &JCProbeState::set_info_result, true, true},
                      RefusalCase{"FirstTranslate", &JCProbeState::first_result, true, true},
                      RefusalCase{"SecondTranslate", &JCProbeState::second_result, true, true},
                      RefusalCase{"SizeZero", nullptr, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TranslatorFixture, ACountBeyondTheOutputAreaIsNotBelieved) {
  JCProbeState& probe = InstallProbe("tolvfxjc_probe.dll");
  probe.second_count = 4;  // the area holds 3
  CallbackBuffer out;
  EXPECT_FALSE(translator_->TranslateBytes(CallbackBuffer(BytesOf("abc")), out));
  EXPECT_EQ(out.size, 0u);
  EXPECT_EQ(probe.disposes, 1);
  // A smaller count is the output's size.
  probe.second_count = 2;
  EXPECT_TRUE(translator_->TranslateText("abc", out));
  EXPECT_EQ(TextOf(out), "cb");
}

TEST_F(TranslatorFixture, CredentialsBeyondTheirLimitsAreRefusedBeforeTheModule) {
  JCProbeState& probe = InstallProbe("tolvfxjc_probe.dll");
  const WString name128(128, WT('n')), name129(129, WT('n'));
  const WString key32(32, WT('k')), key33(33, WT('k'));
  CallbackBuffer out;
  EXPECT_TRUE(translator_->EncryptDes04a(name128.c_str(), "a", key32.c_str(), out));
  EXPECT_TRUE(translator_->EncryptAes11a(name128.c_str(), "a", key32.c_str(), out));
  EXPECT_EQ(probe.creates, 2);
  EXPECT_FALSE(translator_->EncryptDes04a(name129.c_str(), "a", key32.c_str(), out));
  EXPECT_FALSE(translator_->EncryptDes04a(name128.c_str(), "a", key33.c_str(), out));
  EXPECT_FALSE(translator_->EncryptAes11a(name129.c_str(), "a", key32.c_str(), out));
  EXPECT_FALSE(translator_->EncryptAes11a(name128.c_str(), "a", key33.c_str(), out));
  EXPECT_FALSE(translator_->EncryptDes04a(nullptr, "a", WT("k"), out));
  EXPECT_FALSE(translator_->EncryptDes04a(WT("u"), nullptr, WT("k"), out));
  EXPECT_FALSE(translator_->EncryptAes11a(WT("u"), "a", nullptr, out));
  EXPECT_EQ(probe.creates, 2);

  std::vector<BYTE> bytes(129, 'b');
  EXPECT_TRUE(translator_->EncryptAes11aRaw(bytes.data(), 128, "a", bytes.data(), 32, out));
  EXPECT_TRUE(translator_->EncryptAes11aRaw(bytes.data(), 1, "a", bytes.data(), 0, out));
  EXPECT_EQ(probe.creates, 4);
  EXPECT_FALSE(translator_->EncryptAes11aRaw(bytes.data(), 129, "a", bytes.data(), 32, out));
  EXPECT_FALSE(translator_->EncryptAes11aRaw(bytes.data(), 128, "a", bytes.data(), 33, out));
  EXPECT_FALSE(translator_->EncryptAes11aRaw(bytes.data(), 0, "a", bytes.data(), 1, out));
  EXPECT_FALSE(translator_->EncryptAes11aRaw(nullptr, 1, "a", bytes.data(), 1, out));
  EXPECT_FALSE(translator_->EncryptAes11aRaw(bytes.data(), 1, nullptr, bytes.data(), 1, out));
  EXPECT_FALSE(translator_->EncryptAes11aRaw(bytes.data(), 1, "a", nullptr, 1, out));
  EXPECT_FALSE(translator_->TranslateText(nullptr, out));
  EXPECT_EQ(probe.creates, 4);
}

TEST_F(TranslatorFixture, EmptyInputs) {
  JCProbeState& probe = InstallProbe("tolvfxjc_probe.dll");
  // Bytes and decoding: nothing to do, nothing loaded.
  CallbackBuffer out(BytesOf("old"));
  EXPECT_TRUE(translator_->TranslateBytes(CallbackBuffer(), out));
  EXPECT_EQ(TextOf(out), "old");
  EXPECT_EQ(translator_->DecodeWithParams(CallbackBuffer(), "a", "b").size, 0u);
  EXPECT_EQ(translator_->DecodeStoredValue(CallbackBuffer()).size, 0u);
  EXPECT_EQ(translator_->TranslateKind7(CallbackBuffer(BytesOf("x")), "", "b").size, 0u);
  EXPECT_EQ(translator_->TranslateKind7(CallbackBuffer(BytesOf("x")), "a", nullptr).size, 0u);
  EXPECT_FALSE(translator_->loaded());
  // Encoding through the record loads but does not call the module.
  EXPECT_EQ(translator_->EncodeWithParams(CallbackBuffer(), "a", "b").size, 0u);
  EXPECT_TRUE(translator_->loaded());
  EXPECT_EQ(probe.creates, 0);
}

TEST_F(TranslatorFixture, EncodingThroughTheExportsPassesAnEmptyInputOn) {
  JCProbeState& probe = InstallProbe("tolvfxjc_probe_ddt.dll");
  EXPECT_EQ(translator_->EncodeWithParams(CallbackBuffer(), "a", "b").size, 0u);
  ASSERT_EQ(probe.creates, 1);
  EXPECT_EQ(probe.translations[0].input_length, 0u);
  EXPECT_TRUE(probe.translations[0].disposed);
}

}  // namespace
}  // namespace faxapi
