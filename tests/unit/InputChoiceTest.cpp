#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/linux/PointerInput.h"
#include "platform/qt/InputChoice.h"

namespace {

// An input that only says which path made it.
class NamedInput : public SystemInput {
 public:
  explicit NamedInput(std::string madeBy) : path(std::move(madeBy)) {}
  std::uint32_t GetMessageExtraInfo() override { return 0; }
  void LeftButtonDown(std::uint32_t) override {}
  void LeftButtonUp(std::uint32_t) override {}
  void Sleep(std::uint32_t) override {}
  std::string path;
};

// What a session offers on one path.
enum class Offer { Yes, No, Refused, Fails };

struct Case {
  const char* session;
  bool wayland;
  Offer virtualPointer, kdeFakeInput, portal, xtest;
  const char* chosen;  // null when the choice must fail
  std::vector<std::string> asked;
  std::vector<std::string> noticeOrErrorSays;  // empty: no notice at all
};

// A factory for one path that logs being asked, then offers its way, or not, or throws.
std::function<std::unique_ptr<SystemInput>()> Path(std::vector<std::string>& asked,
                                                   const std::string& name, Offer offer) {
  return [&asked, name, offer]() -> std::unique_ptr<SystemInput> {
    asked.push_back(name);
    switch (offer) {
      case Offer::Yes:
        return std::make_unique<NamedInput>(name);
      case Offer::No:
        return nullptr;
      case Offer::Refused:
        throw InputNotGranted("You declined the request to control the pointer.");
      case Offer::Fails:
        throw std::runtime_error("No X display: DISPLAY is not set.");
    }
    return nullptr;
  };
}

using enum Offer;

TEST(InputChoice, TakesTheFirstPathOfferedAndSaysWhatItCannotReach) {
  for (const Case& c : std::vector<Case>{
           {"X11", false, Yes, Yes, Yes, Yes, "xtest", {"xtest"}, {}},
           {"X11 without XTest", false, Yes, Yes, Yes, Fails, nullptr, {"xtest"}, {"No X display"}},
           // The portal must not be asked where another path works: it shows a dialog.
           {"wlroots", true, Yes, Yes, Yes, Yes, "virtual pointer", {"virtual pointer"}, {}},
           {"KWin, authorised",
            true,
            No,
            Yes,
            Yes,
            Yes,
            "kde fake input",
            {"virtual pointer", "kde fake input"},
            {}},
           {"GNOME",
            true,
            No,
            No,
            Yes,
            Yes,
            "portal",
            {"virtual pointer", "kde fake input", "portal"},
            {}},
           {"no Wayland path, XWayland",
            true,
            No,
            No,
            No,
            Yes,
            "xtest",
            {"virtual pointer", "kde fake input", "portal", "xtest"},
            {"no way to click", "XWayland", "only the windows of X11 programs"}},
           {"portal refused, XWayland",
            true,
            No,
            No,
            Refused,
            Yes,
            "xtest",
            {"virtual pointer", "kde fake input", "portal", "xtest"},
            {"You declined", "only the windows of X11 programs"}},
           {"no Wayland path, no XWayland",
            true,
            No,
            No,
            No,
            Fails,
            nullptr,
            {"virtual pointer", "kde fake input", "portal", "xtest"},
            {"no way to click", "No X display"}},
           {"portal refused, no XWayland",
            true,
            No,
            No,
            Refused,
            Fails,
            nullptr,
            {"virtual pointer", "kde fake input", "portal", "xtest"},
            {"You declined", "No X display"}},
       }) {
    SCOPED_TRACE(c.session);
    std::vector<std::string> asked;
    const InputPaths paths{.wayland = c.wayland,
                           .virtualPointer = Path(asked, "virtual pointer", c.virtualPointer),
                           .kdeFakeInput = Path(asked, "kde fake input", c.kdeFakeInput),
                           .portal = Path(asked, "portal", c.portal),
                           .xtest = Path(asked, "xtest", c.xtest)};
    std::optional<InputChoice> choice;
    std::string error;
    try {
      choice = ChooseInput(paths);
    } catch (const std::runtime_error& raised) {
      error = raised.what();
    }

    EXPECT_EQ(asked, c.asked) << "paths asked, in order";
    if (c.chosen) {
      ASSERT_TRUE(choice) << error;
      EXPECT_EQ(static_cast<NamedInput&>(*choice->input).path, c.chosen);
    } else {
      ASSERT_FALSE(choice) << "a choice was made where nothing can click";
    }
    const std::string told = choice ? choice->notice : error;
    if (c.noticeOrErrorSays.empty()) {
      EXPECT_EQ(told, "");
    }
    for (const std::string& part : c.noticeOrErrorSays) {
      EXPECT_NE(told.find(part), told.npos) << told;
    }
  }
}

}  // namespace
