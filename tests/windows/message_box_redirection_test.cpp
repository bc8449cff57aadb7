// The message-box redirection with real windows (Wine under Xvfb): the sample "gui" plug-in
// shows its box on event 302 through the real HookModule, and a watcher thread finds the box by
// its window class, reads its rectangle and what the redirection holds meanwhile, and closes it.
#include "capabilities/message_box_redirection.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "capabilities/hook_modules.h"
#include "capabilities/metadata.h"
#include "core/module_lock.h"
#include "plugins/gui_message_plugin.h"

namespace faxapi {
namespace {

namespace redirection = message_box_redirection;
using namespace std::chrono_literals;

constexpr wchar_t kMessageBoxClass[] = L"#32770";
constexpr wchar_t kParentClass[] = L"faxapi test parent";

// The plug-ins lie beside the test program.
std::wstring BesideTheTest(const wchar_t* name) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  return folder.substr(0, folder.find_last_of(L'\\') + 1) + name;
}

void* Replacement() { return reinterpret_cast<void*>(&MessageBoxCentering); }

LRESULT CALLBACK ParentProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

// A top-level window of the test's own class over the rectangle, shown unless hidden is asked;
// with an owner, a popup owned by it.
enum class Shown { kYes, kNo };
class TestWindow {
 public:
  explicit TestWindow(const RECT& rect, HWND owner = nullptr, Shown shown = Shown::kYes) {
    static const ATOM registered = [] {
      WNDCLASSW window_class{};
      window_class.lpfnWndProc = &ParentProcedure;
      window_class.hInstance = GetModuleHandleW(nullptr);
      window_class.lpszClassName = kParentClass;
      return RegisterClassW(&window_class);
    }();
    EXPECT_NE(registered, 0);
    window_ = CreateWindowExW(0, kParentClass, L"parent",
                              (owner ? WS_POPUP : WS_OVERLAPPED) |
                                  (shown == Shown::kYes ? WS_VISIBLE : 0),
                              rect.left, rect.top,
                              rect.right - rect.left, rect.bottom - rect.top, owner, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(window_, nullptr) << GetLastError();
  }
  ~TestWindow() {
    if (window_) DestroyWindow(window_);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  HWND get() const { return window_; }
  RECT Rect() const {
    RECT rect{};
    GetWindowRect(window_, &rect);
    return rect;
  }

 private:
  HWND window_ = nullptr;
};

// Waits on a thread of its own for the shown message box with the caption, calls look with it,
// reads its rectangle and closes it; it stops looking when destroyed.
class BoxWatcher {
 public:
  explicit BoxWatcher(std::wstring caption, std::function<void(HWND)> look = {})
      : caption_(std::move(caption)), look_(std::move(look)), thread_([this] { Watch(); }) {}
  ~BoxWatcher() {
    stop_ = true;
    thread_.join();
  }
  BoxWatcher(const BoxWatcher&) = delete;
  BoxWatcher& operator=(const BoxWatcher&) = delete;

  // The box's rectangle as it was shown; none when no box was seen. Only after the box returned.
  std::optional<RECT> rect() const { return seen_ ? std::optional<RECT>(rect_) : std::nullopt; }

 private:
  void Watch() {
    const auto give_up = std::chrono::steady_clock::now() + 20s;
    while (!stop_ && std::chrono::steady_clock::now() < give_up) {
      const HWND box = FindWindowW(kMessageBoxClass, caption_.c_str());
      if (box && IsWindowVisible(box)) {
        GetWindowRect(box, &rect_);
        if (look_) look_(box);
        seen_ = true;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        return;
      }
      std::this_thread::sleep_for(10ms);
    }
  }

  std::wstring caption_;
  std::function<void(HWND)> look_;
  RECT rect_{};
  std::atomic<bool> seen_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Where the system puts a box that the test shows itself, unredirected.
std::optional<RECT> SystemPlacement(HWND owner, const std::wstring& text,
                                    const std::wstring& caption) {
  BoxWatcher watcher(caption);
  MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK);
  return watcher.rect();
}

int CentredLeft(const RECT& box, const RECT& parent) {
  return (box.left - box.right + parent.left + parent.right) / 2;
}
int CentredTop(const RECT& box, const RECT& parent) {
  return (box.top - box.bottom + parent.top + parent.bottom) / 2;
}

// What the watcher saw of the redirection while the box was up.
struct DuringTheBox {
  bool hook_pending = true;
  bool subclassed = true;
  std::optional<std::int32_t> count;
  std::optional<redirection::ImportSlot> slot;
  void* slot_value = nullptr;
};

// A lock as the library's own, a sample plug-in as a hook module of the "gui" category.
class MessageBoxRedirection : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeCriticalSection(&lock_.critical_section);
    lock_.initialised = true;
  }
  void TearDown() override {
    modules_.clear();
    DeleteCriticalSection(&lock_.critical_section);
  }

  // The sample plug-in never reads the host's objects: any non-null ones do.
  HookModule* Module(const wchar_t* file, const wchar_t* hook_name = L"Gui") {
    auto* printer = reinterpret_cast<PrinterHandle*>(&options_);
    modules_.emplace_back(HookModule::Create(hook_name, BesideTheTest(file), L"TELDOC", {L"gui"},
                                             false, GetModuleHandleW(nullptr), &lock_, &options_,
                                             printer));
    EXPECT_TRUE(modules_.back());
    return modules_.back().get();
  }
  static WString Key(const wchar_t* hook_name = L"Gui") {
    return WString(kPluginRedirectionKeyPrefix) + hook_name;
  }
  // Sends event 302 with the owner and texts; the watcher closes the box.
  static void Send(HookModule* module, HWND owner, const std::wstring& text,
                   const std::wstring& caption) {
    std::int32_t status = 0;
    module->Event302(reinterpret_cast<INT_PTR>(owner), reinterpret_cast<INT_PTR>(text.c_str()),
                     reinterpret_cast<INT_PTR>(caption.c_str()), &status);
    EXPECT_EQ(status, kHookStatusOptional);
  }
  // Sees what the redirection holds for the key while a box of the main thread is up.
  static std::function<void(HWND)> Observe(DuringTheBox& seen, const WString& key) {
    const DWORD thread = GetCurrentThreadId();
    return [&seen, key, thread](HWND box) {
      seen.hook_pending = redirection::ThreadHookPending(thread);
      seen.subclassed = redirection::WindowSubclassed(box);
      seen.count = redirection::ImportMapCount(key);
      seen.slot = redirection::FindImport(key, WT("user32.dll"), WT("MessageBoxW"));
      if (seen.slot) seen.slot_value = *seen.slot->slot;
    };
  }
  static int LastAnswer(HookModule* module) {
    const HMODULE plugin = GetModuleHandleW(module->module_path().c_str());
    const auto answer = reinterpret_cast<GuiPluginLastAnswerFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(plugin, kGuiPluginLastAnswerExport)));
    return answer ? answer() : -2;
  }

  ModuleLock lock_;
  MetaDataOptions options_;
  std::vector<std::unique_ptr<HookModule>> modules_;
};

// Each event builds the key anew, patches the slot, and puts the system's function back at its
// end; the box lands where the formula puts it over its parent.
TEST_F(MessageBoxRedirection, BoxesOfEvent302AreCentredOverTheirParent) {
  struct Case {
    RECT parent;
    std::wstring text;
  };
  const Case cases[] = {
      {{100, 200, 700, 500}, L"Short"},
      {{100, 200, 700, 500}, L"A longer message, which makes the box wider than the first one"},
      {{40, 600, 341, 900}, L"Parent narrower than the box, near the bottom"},
      {{700, 50, 1200, 451}, L"Odd sizes"},
  };
  HookModule* module = Module(L"tolvfxgm.dll");
  for (const Case& test : cases) {
    const TestWindow parent(test.parent);
    const RECT over = parent.Rect();
    const std::wstring caption = L"Centred " + test.text.substr(0, 5);
    DuringTheBox seen;
    std::optional<RECT> box;
    {
      const BoxWatcher watcher(caption, Observe(seen, Key()));
      Send(module, parent.get(), test.text, caption);
      box = watcher.rect();
    }
    ASSERT_TRUE(box) << "no box appeared for " << std::string(caption.begin(), caption.end());
    EXPECT_EQ(box->left, CentredLeft(*box, over)) << box->right - box->left;
    EXPECT_EQ(box->top, CentredTop(*box, over)) << box->bottom - box->top;
    EXPECT_EQ(LastAnswer(module), IDOK);

    EXPECT_FALSE(seen.hook_pending);  // removed when the box's window was made
    EXPECT_FALSE(seen.subclassed);    // and its procedure given back at its initialisation
    EXPECT_EQ(seen.count, 1);
    ASSERT_TRUE(seen.slot);
    EXPECT_EQ(seen.slot_value, Replacement());
    EXPECT_EQ(seen.slot->original, redirection::SystemMessageBox());
    // After the event: no key, and the slot calls the system's box again.
    EXPECT_FALSE(redirection::ImportMapCount(Key()));
    EXPECT_EQ(*seen.slot->slot, redirection::SystemMessageBox());
    EXPECT_EQ(redirection::SubclassedWindowCount(), 0u);
  }
}

// The centring itself, on windows of known sizes: the halves round toward zero. The windows stay
// hidden, which spares the display's round trips.
TEST_F(MessageBoxRedirection, TheCentringFormula) {
  struct Case {
    RECT parent;
    RECT window;
    POINT expected;
  };
  const Case cases[] = {
      {{100, 100, 700, 500}, {0, 0, 300, 100}, {250, 250}},
      {{100, 100, 700, 500}, {900, 10, 1101, 211}, {299, 199}},
      {{-300, -100, 100, 200}, {0, 0, 301, 101}, {-250, 0}},
  };
  for (const Case& test : cases) {
    const TestWindow parent(test.parent, nullptr, Shown::kNo);
    const TestWindow window(test.window, parent.get(), Shown::kNo);
    const RECT over = parent.Rect();
    ASSERT_EQ(over.left, test.parent.left);  // placed as asked
    redirection::CentreOverParent(window.get());
    const RECT moved = window.Rect();
    EXPECT_EQ(moved.left, test.expected.x);
    EXPECT_EQ(moved.top, test.expected.y);
    EXPECT_EQ(moved.right - moved.left, test.window.right - test.window.left);  // not sized
  }
  // Without a parent nothing moves.
  const TestWindow alone({20, 30, 320, 130}, nullptr, Shown::kNo);
  redirection::CentreOverParent(alone.get());
  EXPECT_EQ(alone.Rect().left, 20);
  EXPECT_EQ(alone.Rect().top, 30);
}

// A box without an owner is hooked and subclassed as any other but stays where the system puts
// it.
TEST_F(MessageBoxRedirection, ABoxWithoutOwnerIsNotMoved) {
  const std::wstring text = L"No owner";
  const std::wstring caption = L"Unowned box";
  const std::optional<RECT> system = SystemPlacement(nullptr, text, caption);
  ASSERT_TRUE(system);
  HookModule* module = Module(L"tolvfxgm.dll");
  DuringTheBox seen;
  std::optional<RECT> box;
  {
    const BoxWatcher watcher(caption, Observe(seen, Key()));
    Send(module, nullptr, text, caption);
    box = watcher.rect();
  }
  ASSERT_TRUE(box);
  EXPECT_EQ(box->left, system->left);
  EXPECT_EQ(box->top, system->top);
  EXPECT_FALSE(seen.hook_pending);
  EXPECT_EQ(seen.slot_value, Replacement());
  EXPECT_FALSE(redirection::ThreadHookPending(GetCurrentThreadId()));
  EXPECT_EQ(redirection::SubclassedWindowCount(), 0u);
}

// A box that makes no window leaves no hook to catch the thread's next window.
TEST_F(MessageBoxRedirection, AnOwnerThatIsNoWindowLeavesNothingBehind) {
  const auto not_a_window = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x7654321));
  ASSERT_FALSE(IsWindow(not_a_window));
  HookModule* module = Module(L"tolvfxgm.dll");
  const std::wstring caption = L"Owner is no window";
  std::optional<RECT> box;
  {
    const BoxWatcher watcher(caption);
    Send(module, not_a_window, L"Nothing", caption);
    box = watcher.rect();
  }
  EXPECT_FALSE(box);
  EXPECT_LE(LastAnswer(module), 0);  // failed: 0 on Windows, -1 on Wine
  EXPECT_FALSE(redirection::ThreadHookPending(GetCurrentThreadId()));
  EXPECT_EQ(redirection::SubclassedWindowCount(), 0u);
  // The thread's next window keeps its own procedure.
  const TestWindow later({10, 10, 110, 110});
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(later.get(), GWLP_WNDPROC)),
            &ParentProcedure);
  EXPECT_FALSE(redirection::WindowSubclassed(later.get()));
  EXPECT_EQ(redirection::SubclassedWindowCount(), 0u);
}

// Events 302 of one module on two threads at once, each box over a window of its own thread:
// the key counts both events, each box is centred over its own parent, and the slot calls the
// system's function again once both have ended.
TEST_F(MessageBoxRedirection, EventsOnTwoThreadsAtOnce) {
  HookModule* module = Module(L"tolvfxgm.dll");
  ASSERT_TRUE(module->Activate());
  const RECT parents[] = {{100, 200, 700, 500}, {600, 500, 1100, 900}};
  std::atomic<int> shown{0};
  std::optional<std::int32_t> counts[2];
  std::optional<redirection::ImportSlot> slot;
  std::optional<RECT> boxes[2];
  RECT overs[2] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] {
      const TestWindow parent(parents[i]);
      overs[i] = parent.Rect();
      const std::wstring caption = L"Thread box " + std::to_wstring(i);
      {
        // Each box stays up until both are shown.
        const BoxWatcher watcher(caption, [&, i](HWND) {
          ++shown;
          const auto until = std::chrono::steady_clock::now() + 10s;
          while (shown < 2 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(5ms);
          }
          counts[i] = redirection::ImportMapCount(Key());
          if (i == 0) slot = redirection::FindImport(Key(), WT("user32.dll"), WT("MessageBoxW"));
        });
        Send(module, parent.get(), L"One of two at once", caption);
        boxes[i] = watcher.rect();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(boxes[i]) << i;
    EXPECT_EQ(boxes[i]->left, CentredLeft(*boxes[i], overs[i])) << i;
    EXPECT_EQ(boxes[i]->top, CentredTop(*boxes[i], overs[i])) << i;
    EXPECT_EQ(counts[i], 2) << i;
  }
  EXPECT_FALSE(redirection::ImportMapCount(Key()));
  ASSERT_TRUE(slot);
  EXPECT_EQ(*slot->slot, redirection::SystemMessageBox());
  EXPECT_EQ(redirection::SubclassedWindowCount(), 0u);
}

// A plug-in that imports MessageBoxW by ordinal only, or looks it up, shows its box where the
// system puts it.
TEST_F(MessageBoxRedirection, BoxesNotShownThroughTheNamedImportAreNotMoved) {
  struct Case {
    const wchar_t* file;
    const wchar_t* hook_name;
  };
  const Case cases[] = {{L"tolvfxgo.dll", L"ByOrdinal"}, {L"tolvfxgl.dll", L"LookUp"}};
  const TestWindow parent({100, 200, 700, 500});
  for (const Case& test : cases) {
    if (GetFileAttributesW(BesideTheTest(test.file).c_str()) == INVALID_FILE_ATTRIBUTES) {
      ADD_FAILURE() << "missing plug-in";
      continue;
    }
    const std::wstring text = L"Shown as the system shows it";
    const std::wstring caption = std::wstring(L"Not redirected ") + test.hook_name;
    const std::optional<RECT> system = SystemPlacement(parent.get(), text, caption);
    ASSERT_TRUE(system);
    ASSERT_NE(system->left, CentredLeft(*system, parent.Rect()))
        << "the system centres the box over its parent itself: nothing to tell apart";
    HookModule* module = Module(test.file, test.hook_name);
    DuringTheBox seen;
    std::optional<RECT> box;
    {
      const BoxWatcher watcher(caption, Observe(seen, Key(test.hook_name)));
      Send(module, parent.get(), text, caption);
      box = watcher.rect();
    }
    ASSERT_TRUE(box);
    EXPECT_EQ(box->left, system->left) << test.hook_name;
    EXPECT_EQ(box->top, system->top) << test.hook_name;
    EXPECT_EQ(seen.count, 1) << test.hook_name;  // the map was built, without the name
    EXPECT_FALSE(seen.slot) << test.hook_name;
    EXPECT_EQ(LastAnswer(module), IDOK);
  }
}

// The import map of a loaded plug-in, without an event.
class ImportMap : public MessageBoxRedirection {
 protected:
  void SetUp() override {
    MessageBoxRedirection::SetUp();
    plugin_ = LoadLibraryW(BesideTheTest(L"tolvfxgm.dll").c_str());
    ASSERT_NE(plugin_, nullptr);
  }
  void TearDown() override {
    if (plugin_) FreeLibrary(plugin_);
    MessageBoxRedirection::TearDown();
  }
  HMODULE plugin_ = nullptr;
};

TEST_F(ImportMap, TheDllNameMatchesInAnyCaseTheFunctionNameExactly) {
  const WString key = Key(L"Names");
  ASSERT_TRUE(BuildImportMap(key, plugin_, &lock_));
  const auto slot = redirection::FindImport(key, WT("user32.dll"), WT("MessageBoxW"));
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->original, redirection::SystemMessageBox());
  for (const WCHAR* dll : {WT("USER32.DLL"), WT("User32.Dll")}) {
    const auto same = redirection::FindImport(key, dll, WT("MessageBoxW"));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->slot, slot->slot);
  }
  for (const WCHAR* function : {WT("messageboxw"), WT("MessageBox"), WT("MessageBoxW ")}) {
    EXPECT_FALSE(redirection::FindImport(key, WT("user32.dll"), function));
    EXPECT_FALSE(PatchImport(key, WT("user32.dll"), function, Replacement()));
  }
  EXPECT_FALSE(PatchImport(key, WT("user32"), WT("MessageBoxW"), Replacement()));
  EXPECT_FALSE(PatchImport(Key(L"Other"), WT("user32.dll"), WT("MessageBoxW"), Replacement()));
  EXPECT_EQ(*slot->slot, redirection::SystemMessageBox());
  EXPECT_TRUE(PatchImport(key, WT("uSeR32.dLl"), WT("MessageBoxW"), Replacement()));
  EXPECT_EQ(*slot->slot, Replacement());
  ReleaseImportMap(key, &lock_);
  EXPECT_EQ(*slot->slot, redirection::SystemMessageBox());
}

TEST_F(ImportMap, ANestedBuildCountsAndTheLastReleaseRestoresTheSlot) {
  const WString key = Key(L"Nested");
  ASSERT_TRUE(BuildImportMap(key, plugin_, &lock_));
  ASSERT_TRUE(PatchImport(key, WT("user32.dll"), WT("MessageBoxW"), Replacement()));
  ASSERT_TRUE(BuildImportMap(key, plugin_, &lock_));
  EXPECT_EQ(redirection::ImportMapCount(key), 2);
  ASSERT_TRUE(PatchImport(key, WT("user32.dll"), WT("MessageBoxW"), Replacement()));
  const auto slot = redirection::FindImport(key, WT("user32.dll"), WT("MessageBoxW"));
  ASSERT_TRUE(slot);

  ReleaseImportMap(key, &lock_);
  EXPECT_EQ(redirection::ImportMapCount(key), 1);
  EXPECT_EQ(*slot->slot, Replacement());
  // Another key over the same module records the system's function, not the replacement.
  const WString other = Key(L"Beside");
  ASSERT_TRUE(BuildImportMap(other, plugin_, &lock_));
  EXPECT_EQ(redirection::FindImport(other, WT("user32.dll"), WT("MessageBoxW"))->original,
            redirection::SystemMessageBox());
  ASSERT_TRUE(PatchImport(other, WT("user32.dll"), WT("MessageBoxW"), Replacement()));

  ReleaseImportMap(key, &lock_);
  EXPECT_FALSE(redirection::ImportMapCount(key));
  EXPECT_EQ(*slot->slot, Replacement());  // the other key still holds it
  ReleaseImportMap(other, &lock_);
  EXPECT_FALSE(redirection::ImportMapCount(other));
  EXPECT_EQ(*slot->slot, redirection::SystemMessageBox());

  // Built again, the key records the system's function once more.
  ASSERT_TRUE(BuildImportMap(key, plugin_, &lock_));
  EXPECT_EQ(redirection::FindImport(key, WT("user32.dll"), WT("MessageBoxW"))->original,
            redirection::SystemMessageBox());
  ReleaseImportMap(key, &lock_);
}

TEST_F(ImportMap, AnOrdinalImportIsKeyedByItsNumber) {
#ifndef FAXAPI_MESSAGE_BOX_ORDINAL
  GTEST_SKIP() << "the build found no Wine user32.dll to take MessageBoxW's ordinal from";
#else
  const HMODULE by_ordinal = LoadLibraryW(BesideTheTest(L"tolvfxgo.dll").c_str());
  ASSERT_NE(by_ordinal, nullptr);
  const WString key = Key(L"Ordinal");
  ASSERT_TRUE(BuildImportMap(key, by_ordinal, &lock_));
  const std::string ordinal = std::to_string(FAXAPI_MESSAGE_BOX_ORDINAL);
  const auto slot =
      redirection::FindImport(key, WT("user32.dll"), WString(ordinal.begin(), ordinal.end()));
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->original, redirection::SystemMessageBox());
  EXPECT_FALSE(redirection::FindImport(key, WT("user32.dll"), WT("MessageBoxW")));
  ReleaseImportMap(key, &lock_);
  FreeLibrary(by_ordinal);
#endif
}

}  // namespace
}  // namespace faxapi
