// The window on a desktop: `tesmer DIR` on Xvfb under a real window manager
// (openbox), driven as a user drives it, through the manager (wmctrl) and the
// pointer (xdotool), and looked at in screenshots of the X root window.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/x_display.h"

namespace {

using fixture::Rgb;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1200;
const Rgb kPanel{18, 20, 23};
const Rgb kFileText{148, 152, 160};
const char kTitle[] = "Quoril Tesmer";

// The significant digits of an X window id: wmctrl writes 0x0040000f where
// xprop writes 0x40000f.
std::string HexDigits(const std::string& id) {
  const size_t at = id.find_first_not_of("0", id.rfind('x') + 1);
  return at == std::string::npos ? "" : id.substr(at);
}

class DesktopXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixture::PathExists("/usr/bin/Xvfb")) << "Xvfb is installed by tools/install-deps.sh";
    for (const char* tool : {"/usr/bin/openbox", "/usr/bin/wmctrl", "/usr/bin/xdotool", "/usr/bin/xprop", "/usr/bin/xwd"})
      ASSERT_TRUE(fixture::PathExists(tool)) << tool << " is installed by tools/install-deps.sh";
    const std::string study = dir.Join("demo-study");
    pid_t demo = fixture::SpawnProgram({TESMER_BIN, "demo", study}, {}, dir.Join("demo.log"));
    ASSERT_EQ(fixture::WaitForProgram(demo), 0);
    ASSERT_TRUE(server.running());
    manager = std::make_unique<fixture::WindowManager>(server.display());
    ASSERT_TRUE(manager->ready());
    window = fixture::SpawnProgram({TESMER_BIN, study}, {"DISPLAY=" + server.display()});
    ASSERT_GT(window, 0);
    // Up and drawn: the file list's text is on the screen and the picture
    // no longer changes.
    ASSERT_TRUE(WaitForShot([](const fixture::XScreenshot& s) { return s.Count(kFileText) > 200; }, &shown));
    shown = Steady();
  }
  void TearDown() override {
    if (window > 0) {
      kill(window, SIGKILL);
      fixture::WaitForProgram(window);
    }
  }

  // What a tool prints on the test display, or "" when it fails.
  std::string Run(const std::vector<std::string>& args) {
    const std::string out = dir.Join("tool.out");
    pid_t pid = fixture::SpawnProgram(args, {"DISPLAY=" + server.display()}, out);
    if (pid < 0 || fixture::WaitForProgram(pid) != 0) return "";
    std::vector<uint8_t> bytes = fixture::ReadFileBytes(out);
    return std::string(bytes.begin(), bytes.end());
  }
  fixture::XScreenshot Shot() {
    const std::string xwd = dir.Join("root.xwd");
    pid_t grab = fixture::SpawnProgram({"xwd", "-root", "-silent", "-display", server.display()}, {}, xwd);
    if (grab < 0 || fixture::WaitForProgram(grab) != 0) return {};
    return fixture::ReadXwd(fixture::ReadFileBytes(xwd));
  }
  // Waits (up to 10 s) for a screenshot that passes `test`.
  bool WaitForShot(const std::function<bool(const fixture::XScreenshot&)>& test, fixture::XScreenshot* last) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      *last = Shot();
      if (last->width == kScreenWidth && test(*last)) return true;
    }
    return false;
  }
  // The screen once two screenshots 300 ms apart agree.
  fixture::XScreenshot Steady() {
    fixture::XScreenshot a = Shot(), b;
    for (int attempt = 0; attempt < 30; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      b = Shot();
      if (b.pixels == a.pixels) break;
      a = b;
    }
    return b;
  }
  // The managed windows of the display, as wmctrl lists them: id and title.
  std::vector<std::pair<std::string, std::string>> Windows() {
    std::vector<std::pair<std::string, std::string>> list;
    std::istringstream lines(Run({"wmctrl", "-l"}));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string id, desktop, host, title;
      fields >> id >> desktop >> host;
      std::getline(fields, title);
      if (!title.empty() && title[0] == ' ') title.erase(0, 1);
      list.emplace_back(id, title);
    }
    return list;
  }

  fixture::TempDir dir;
  fixture::XvfbServer server{kScreenWidth, kScreenHeight};
  std::unique_ptr<fixture::WindowManager> manager;
  pid_t window = -1;
  fixture::XScreenshot shown;
};

TEST_F(DesktopXvfbTest, MaximisedByTheManagerTheWindowFillsTheScreenAndRestoredItIsAsBefore) {
  Run({"wmctrl", "-r", kTitle, "-b", "add,maximized_vert,maximized_horz"});
  // The work panel reaches the right edge of the screen and the bottom
  // half of it: the picture was laid out again at the new size.
  fixture::XScreenshot big;
  EXPECT_TRUE(WaitForShot(
      [](const fixture::XScreenshot& s) {
        return s.At(kScreenWidth - 20, kScreenHeight / 2) == kPanel &&
               s.At(kScreenWidth - 20, kScreenHeight - 200) == kPanel;
      },
      &big));
  // The manager's size stands: the window does not shrink back later.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  fixture::XScreenshot later = Steady();
  EXPECT_EQ(later.At(kScreenWidth - 20, kScreenHeight / 2), kPanel);
  // Restored, the screen is pixel for pixel what it was before.
  Run({"wmctrl", "-r", kTitle, "-b", "remove,maximized_vert,maximized_horz"});
  fixture::XScreenshot back;
  EXPECT_TRUE(WaitForShot([&](const fixture::XScreenshot& s) { return s.pixels == shown.pixels; }, &back));
}

TEST_F(DesktopXvfbTest, TheQuitQuestionStaysAboveTheMainWindowWhenTheMainWindowIsClicked) {
  const auto before = Windows();
  ASSERT_EQ(before.size(), 1u);
  const std::string mainId = before[0].first;
  // The program's icon reaches the window manager.
  EXPECT_NE(Run({"xprop", "-id", mainId, "_NET_WM_ICON"}).find("Icon ("), std::string::npos);
  Run({"wmctrl", "-c", kTitle});  // the manager's close: the program asks first
  std::string boxId;
  for (int attempt = 0; attempt < 100 && boxId.empty(); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const auto& [id, title] : Windows())
      if (id != mainId) boxId = id;
  }
  ASSERT_FALSE(boxId.empty()) << "the question box did not open";
  // The box names the main window as the one it belongs to.
  const std::string transient = Run({"xprop", "-id", boxId, "WM_TRANSIENT_FOR"});
  EXPECT_NE(transient.find("window id #"), std::string::npos) << transient;
  EXPECT_NE(transient.find(HexDigits(mainId)), std::string::npos) << transient;
  // A click on the (disabled) main window leaves the box on top.
  Run({"xdotool", "mousemove", "500", "300", "click", "1"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::string stacking = Run({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
  const size_t boxAt = stacking.rfind(HexDigits(boxId));
  const size_t mainAt = stacking.rfind(HexDigits(mainId));
  ASSERT_NE(boxAt, std::string::npos) << stacking;
  ASSERT_NE(mainAt, std::string::npos) << stacking;
  EXPECT_GT(boxAt, mainAt) << "the box went under the main window: " << stacking;
}

}  // namespace
