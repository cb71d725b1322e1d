#pragma once

#include <string>

#include "engine/ClickEngine.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/SystemInput.h"
#include "platform/Timer.h"

// The main window: the interval and count fields, the Start, Stop and Exit buttons, and the timer.
class TfrmMain : public TForm, private ClickHost {
 public:
  explicit TfrmMain(SystemInput& input);
  // Like the production constructor, with the timer of the test's choosing.
  TfrmMain(SystemInput& input, std::unique_ptr<TimerDriver> timerDriver);
  ~TfrmMain() override;

  TTimer Timer1;
  TLabel Label1;
  TButton btnStart;
  TButton btnStop;
  TButton btnExit;
  TEdit edtClick;
  TEdit edtCount;
  TLabel Label2;

  void btnStartClick(TObject* Sender);
  void btnStopClick(TObject* Sender);
  void btnExitClick(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void FormCreate(TObject* Sender);

  void Close() override;

 private:
  void AppShortCut(const TWMKey& Msg, bool& Handled);
  void AppRunCommand(RunCommand command);
  void PublishRunState();
  void ShowOptionsInCaption(const ClickOptions& options);

  std::string IntervalText() const override;
  void ShowCount(const std::string& text) override;

  ClickEngine engine_;
};

extern TfrmMain* frmMain;
