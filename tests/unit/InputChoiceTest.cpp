#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/linux/PointerInput.h"
#include "platform/linux/choice/InputChoice.h"

namespace {

// An input that only says which path made it.
class NamedInput : public SystemInput {
 public:
  explicit NamedInput(std::string madeBy) : path(std::move(madeBy)) {}
  void PressButton(MouseButton) override {}
  void ReleaseButton(MouseButton) override {}
  void Hold(std::uint32_t) override {}
  std::string path;
};

// What a session offers on one path. The portal answers later, as the desktop does.
enum class Offer { Yes, No, Declined, Unanswered, Fails };
using enum Offer;

// A factory for one path that logs being asked, then offers its way, or not, or throws.
std::function<std::unique_ptr<SystemInput>()> Path(std::vector<std::string>& asked,
                                                   const std::string& name, Offer offer) {
  return [&asked, name, offer]() -> std::unique_ptr<SystemInput> {
    asked.push_back(name);
    if (offer == Fails) throw std::runtime_error("No X display: DISPLAY is not set.");
    return offer == Yes ? std::make_unique<NamedInput>(name) : nullptr;
  };
}

// The desktop portal as the chooser sees it: asked, it keeps the chooser's callback for the test
// to answer; destroyed unanswered, its question counts as withdrawn.
struct FakePortal {
  class Question : public PortalQuestion {
   public:
    explicit Question(bool& withdrawn) : withdrawn_(withdrawn) {}
    ~Question() override { withdrawn_ = true; }

   private:
    bool& withdrawn_;
  };

  std::function<std::unique_ptr<PortalQuestion>(std::function<void(PortalAnswer)>)> Path(
      std::vector<std::string>& asked) {
    return [this, &asked](std::function<void(PortalAnswer)> answered) {
      asked.push_back("portal");
      answer = std::move(answered);
      return std::make_unique<Question>(withdrawn);
    };
  }

  void Answer(Offer offer) {
    switch (offer) {
      case Yes:
        return answer({PortalAnswer::Outcome::Granted, std::make_unique<NamedInput>("portal"), ""});
      case No:
        return answer({PortalAnswer::Outcome::NotOffered, nullptr, ""});
      case Declined:
        return answer({PortalAnswer::Outcome::NotGranted, nullptr,
                       "The desktop's request to let Quenvar control the pointer was refused."});
      case Unanswered:
        return answer({PortalAnswer::Outcome::NotGranted, nullptr,
                       "The desktop portal did not answer Start within 300 s."});
      case Fails:
        return answer({PortalAnswer::Outcome::Failed, nullptr,
                       "The desktop portal could not open a remote desktop session."});
    }
  }

  std::function<void(PortalAnswer)> answer;
  bool withdrawn = false;
};

// What the chooser told, and when.
struct Told {
  std::optional<std::string> chosen;  // the path of the input chosen
  std::string notice;
  std::optional<std::string> failure;
};

struct Case {
  const char* session;
  bool wayland;
  Offer virtualPointer, kdeFakeInput, portal, xtest;
  const char* chosen;  // null when the choice must fail
  std::vector<std::string> asked;
  std::vector<std::string> noticeOrErrorSays;  // empty: no notice at all
};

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
           {"portal declined, XWayland",
            true,
            No,
            No,
            Declined,
            Yes,
            "xtest",
            {"virtual pointer", "kde fake input", "portal", "xtest"},
            {"pointer was refused. Quenvar clicks through XWayland",
             "only the windows of X11 programs"}},
           // No answer is no refusal: the user is told which, and the program goes on the same.
           {"portal unanswered, XWayland",
            true,
            No,
            No,
            Unanswered,
            Yes,
            "xtest",
            {"virtual pointer", "kde fake input", "portal", "xtest"},
            {"did not answer Start", "only the windows of X11 programs"}},
           {"no Wayland path, no XWayland",
            true,
            No,
            No,
            No,
            Fails,
            nullptr,
            {"virtual pointer", "kde fake input", "portal", "xtest"},
            {"no way to click", "No X display"}},
           {"portal declined, no XWayland",
            true,
            No,
            No,
            Declined,
            Fails,
            nullptr,
            {"virtual pointer", "kde fake input", "portal", "xtest"},
            {"pointer was refused. Nor can it click X11 programs", "No X display"}},
           {"portal fails",
            true,
            No,
            No,
            Fails,
            Yes,
            nullptr,
            {"virtual pointer", "kde fake input", "portal"},
            {"could not open a remote desktop session"}},
       }) {
    SCOPED_TRACE(c.session);
    std::vector<std::string> asked;
    FakePortal portal;
    Told told;
    InputChooser chooser(
        {.wayland = c.wayland,
         .virtualPointer = Path(asked, "virtual pointer", c.virtualPointer),
         .kdeFakeInput = Path(asked, "kde fake input", c.kdeFakeInput),
         .portal = portal.Path(asked),
         .xtest = Path(asked, "xtest", c.xtest)},
        [&told](InputChoice choice) {
          told.chosen = static_cast<NamedInput&>(*choice.input).path;
          told.notice = choice.notice;
        },
        [&told](const std::string& why) { told.failure = why; });
    chooser.Start();
    if (portal.answer) {
      EXPECT_FALSE(told.chosen || told.failure) << "told before the portal answered";
      portal.Answer(c.portal);
    }

    EXPECT_EQ(asked, c.asked) << "paths asked, in order";
    if (c.chosen) {
      ASSERT_TRUE(told.chosen) << told.failure.value_or("");
      EXPECT_EQ(*told.chosen, c.chosen);
    } else {
      ASSERT_FALSE(told.chosen) << "a choice was made where nothing can click";
      ASSERT_TRUE(told.failure) << "neither a choice nor a failure";
    }
    const std::string said = told.chosen ? told.notice : *told.failure;
    if (c.noticeOrErrorSays.empty()) {
      EXPECT_EQ(said, "");
    }
    for (const std::string& part : c.noticeOrErrorSays) {
      EXPECT_NE(said.find(part), said.npos) << said;
    }
  }
}

TEST(InputChoice, EndingBeforeThePortalAnswersWithdrawsTheQuestionAndTellsNothing) {
  std::vector<std::string> asked;
  FakePortal portal;
  bool told = false;
  {
    InputChooser chooser(
        {.wayland = true,
         .virtualPointer = Path(asked, "virtual pointer", No),
         .kdeFakeInput = Path(asked, "kde fake input", No),
         .portal = portal.Path(asked),
         .xtest = Path(asked, "xtest", Yes)},
        [&told](InputChoice) { told = true; }, [&told](const std::string&) { told = true; });
    chooser.Start();
    EXPECT_FALSE(portal.withdrawn);
  }
  EXPECT_TRUE(portal.withdrawn);
  EXPECT_FALSE(told);
}

}  // namespace
