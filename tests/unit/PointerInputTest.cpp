#include <gtest/gtest.h>
#include <sys/time.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/linux/PointerInput.h"

namespace {

// Records what the backend was asked to send; can be made to fail like a display server gone.
class RecordingInjector : public ButtonInjector {
 public:
  explicit RecordingInjector(std::vector<std::string>& sent) : sent_(sent) {}
  void SetButton(MouseButton button, bool down) override {
    if (fail) throw std::runtime_error("the display server is gone");
    const char* name = button == MouseButton::Left ? "" : button == MouseButton::Right ? " right" : " middle";
    sent_.push_back((down ? "down" : "up") + std::string(name));
  }
  bool fail = false;

 private:
  std::vector<std::string>& sent_;
};

TEST(LinuxPointerInput, ReleasesAButtonStillDownWhenItEnds) {
  struct Case {
    const char* name;
    MouseButton button;
    std::vector<bool> presses;  // true: PressButton, false: ReleaseButton
    std::vector<std::string> sent;
  };
  for (const Case& c : std::vector<Case>{
           {"a click", MouseButton::Left, {true, false}, {"down", "up"}},
           {"a press cut short", MouseButton::Left, {true}, {"down", "up"}},
           {"clicks, the last cut short", MouseButton::Left, {true, false, true}, {"down", "up", "down", "up"}},
           {"nothing", MouseButton::Left, {}, {}},
           {"a right press cut short", MouseButton::Right, {true}, {"down right", "up right"}},
           {"a middle click", MouseButton::Middle, {true, false}, {"down middle", "up middle"}},
       }) {
    std::vector<std::string> sent;
    {
      LinuxPointerInput input(std::make_unique<RecordingInjector>(sent));
      for (bool down : c.presses) down ? input.PressButton(c.button) : input.ReleaseButton(c.button);
    }
    EXPECT_EQ(sent, c.sent) << c.name;
  }
}

TEST(LinuxPointerInput, EndsQuietlyWhenTheReleaseCannotBeSent) {
  std::vector<std::string> sent;
  auto injector = std::make_unique<RecordingInjector>(sent);
  RecordingInjector& backend = *injector;
  {
    LinuxPointerInput input(std::move(injector));
    input.PressButton(MouseButton::Left);
    backend.fail = true;
  }
  EXPECT_EQ(sent, std::vector<std::string>{"down"});
}

TEST(LinuxPointerInput, ASignalDuringTheHoldDoesNotShortenIt) {
  // A handler installed without SA_RESTART interrupts the sleep, as the program's own signal
  // handling may.
  struct sigaction quiet {
  }, previous{};
  quiet.sa_handler = [](int) {};
  sigemptyset(&quiet.sa_mask);
  ASSERT_EQ(sigaction(SIGALRM, &quiet, &previous), 0);
  itimerval every5ms{{0, 5000}, {0, 5000}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &every5ms, nullptr), 0);

  std::vector<std::string> sent;
  LinuxPointerInput input(std::make_unique<RecordingInjector>(sent));
  const auto before = std::chrono::steady_clock::now();
  input.Hold(60);
  const auto slept = std::chrono::steady_clock::now() - before;

  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &previous, nullptr);
  EXPECT_GE(slept, std::chrono::milliseconds(60));
}

}  // namespace
