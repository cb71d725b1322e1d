#include "ui/Main.h"

#include <utility>

#include "ProgramIdentity.h"

TfrmMain* frmMain = nullptr;

namespace {

constexpr const char* kCaption = "Quenvar (v" QUENVAR_VERSION ")";

FormDesign MainFormDesign() {
  return {
      .Name = "frmMain",
      .Caption = kCaption,
      .ClientWidth = 251,
      .ClientHeight = 73,
      .ConstrainedWidth = 259,
      .ConstrainedHeight = 107,
      .Color = TColor::clBtnFace,
      .Font = {.Name = "ＭＳ Ｐゴシック", .Charset = SHIFTJIS_CHARSET, .CharHeight = 12},
  };
}

}  // namespace

TfrmMain::TfrmMain(SystemInput& input) : TfrmMain(input, CreateTimerDriver()) {}

TfrmMain::TfrmMain(SystemInput& input, std::unique_ptr<TimerDriver> timerDriver)
    : TForm(MainFormDesign()),
      Timer1(std::move(timerDriver)),
      // The labels' fields are declared after them; only their addresses are taken here.
      Label1(*this, {.Name = "Label1",
                     .Bounds = {16, 12, 62, 12},
                     .Caption = "クリック間隔",
                     .FocusControl = &edtClick}),
      btnStart(*this, {.Name = "btnStart",
                       .Bounds = {8, 40, 75, 25},
                       .Caption = "開始(&S)",
                       .TabOrder = 0,
                       .Default = true}),
      btnStop(*this, {.Name = "btnStop",
                      .Bounds = {88, 40, 75, 25},
                      .Caption = "停止(&P)",
                      .TabOrder = 1,
                      .Cancel = true}),
      btnExit(
          *this,
          {.Name = "btnExit", .Bounds = {168, 40, 75, 25}, .Caption = "終了(&X)", .TabOrder = 2}),
      edtClick(*this,
               {.Name = "edtClick", .Bounds = {88, 8, 50, 20}, .Text = "2000", .TabOrder = 3}),
      edtCount(*this, {.Name = "edtCount",
                       .Bounds = {192, 8, 49, 20},
                       .Text = "0",
                       .TabOrder = 4,
                       .ReadOnly = true,
                       .Color = TColor::clBtnFace}),
      Label2(*this, {.Name = "Label2",
                     .Bounds = {152, 12, 39, 12},
                     .Caption = "カウント",
                     .FocusControl = &edtCount}),
      engine_(*this, Timer1, input) {
  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
  btnStart.OnClick = [this](TObject* Sender) { btnStartClick(Sender); };
  btnStop.OnClick = [this](TObject* Sender) { btnStopClick(Sender); };
  btnExit.OnClick = [this](TObject* Sender) { btnExitClick(Sender); };
  Timer1.SetOnTimer([this](TObject* Sender) { Timer1Timer(Sender); });
}

TfrmMain::~TfrmMain() {
  // The application outlives the form: nothing may call into it once it is gone.
  Application().OnShortCut = nullptr;
  Application().OnRunCommand = nullptr;
  Application().OnOptionsChanged = nullptr;
}

void TfrmMain::btnStartClick(TObject* /*Sender*/) {
  engine_.SetOptions(Application().Options());
  engine_.Start();
  PublishRunState();
}

void TfrmMain::btnStopClick(TObject* /*Sender*/) {
  engine_.Stop();
  PublishRunState();
}

void TfrmMain::btnExitClick(TObject* /*Sender*/) { engine_.Exit(); }

void TfrmMain::Timer1Timer(TObject* /*Sender*/) {
  engine_.Tick();
  PublishRunState();  // after the click, which it must not delay
}

void TfrmMain::FormCreate(TObject* /*Sender*/) {
  Application().OnShortCut = [this](const TWMKey& Msg, bool& Handled) {
    AppShortCut(Msg, Handled);
  };
  Application().OnRunCommand = [this](RunCommand command) { AppRunCommand(command); };
  Application().OnOptionsChanged = [this](const ClickOptions& options) {
    ShowOptionsInCaption(options);
  };
  ShowOptionsInCaption(Application().Options());
}

// Options that differ from the defaults are seen at a glance; with none, the title is the
// design's.
void TfrmMain::ShowOptionsInCaption(const ClickOptions& options) {
  const std::string summary = ClickOptionsSummary(options);
  SetCaption(summary.empty() ? std::string(kCaption) : std::string(kCaption) + " [" + summary + "]");
}

void TfrmMain::AppShortCut(const TWMKey& Msg, bool& Handled) {
  // Shift, Ctrl and Alt are not looked at: Shift+F10 starts a run like F10.
  switch (Msg.CharCode) {
    case vkF10:
      btnStartClick(nullptr);
      break;
    case vkF11:
      btnStopClick(nullptr);
      break;
    case vkF12:
      btnExitClick(nullptr);
      break;
    default:
      return;
  }
  Handled = true;
}

void TfrmMain::AppRunCommand(RunCommand command) {
  const bool start =
      command == RunCommand::Start || (command == RunCommand::Toggle && !Timer1.Enabled());
  if (start) {
    btnStartClick(nullptr);
  } else {
    btnStopClick(nullptr);
  }
}

void TfrmMain::PublishRunState() {
  Application().PublishRunState({.Active = Timer1.Enabled(), .Count = engine_.Count()});
}

std::string TfrmMain::IntervalText() const { return edtClick.Text(); }

void TfrmMain::ShowCount(const std::string& text) { edtCount.SetText(text); }

void TfrmMain::Close() { TForm::Close(); }
