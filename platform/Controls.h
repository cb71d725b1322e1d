#pragma once

#include <memory>
#include <string>

#include "platform/Classes.h"

class TForm;

enum class TColor { clWindow, clBtnFace };

struct TBounds {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

// The native side of a control, attached by the backend when the form's window is built.
class ControlPeer {
 public:
  virtual ~ControlPeer() = default;
  virtual std::string GetText() const = 0;
  virtual void SetText(const std::string& text) = 0;
};

// A control of a form: its design values, and its text, which lives in the native control once
// there is one.
class TControl : public TObject {
 public:
  static constexpr int kNoTabStop = -1;

  const std::string& Name() const { return name_; }
  const TBounds& Bounds() const { return bounds_; }
  int TabOrder() const { return tabOrder_; }

  std::string Text() const;
  void SetText(const std::string& text);

  void AttachPeer(std::unique_ptr<ControlPeer> peer);

 protected:
  TControl(TForm& owner, std::string name, TBounds bounds, std::string text, int tabOrder);

 private:
  std::string name_;
  TBounds bounds_;
  int tabOrder_;
  std::string designText_;
  std::unique_ptr<ControlPeer> peer_;
};

// A label sizes itself to its text. The control it captions, if any, is named after it for
// assistive technology.
struct LabelDesign {
  std::string Name;
  TBounds Bounds;
  std::string Caption;
  TControl* FocusControl = nullptr;
};

class TLabel : public TControl {
 public:
  TLabel(TForm& owner, const LabelDesign& design);

  TControl* FocusControl() const { return focusControl_; }

 private:
  TControl* focusControl_;
};

// "&" in a caption marks the access letter: shown underlined, not printed.
struct ButtonDesign {
  std::string Name;
  TBounds Bounds;
  std::string Caption;
  int TabOrder = TControl::kNoTabStop;
  bool Default = false;  // clicked by Enter when no button has the focus
  bool Cancel = false;   // clicked by Esc wherever the focus is
};

class TButton : public TControl {
 public:
  TButton(TForm& owner, const ButtonDesign& design);

  bool Default() const { return default_; }
  bool Cancel() const { return cancel_; }
  // The access letter in upper case, or 0 when the caption has none.
  char AccessLetter() const { return accessLetter_; }

  // Runs OnClick exactly as a mouse click would; every way of pressing the button ends here.
  void Click();
  TNotifyEvent OnClick;

 private:
  bool default_;
  bool cancel_;
  char accessLetter_;
};

struct EditDesign {
  std::string Name;
  TBounds Bounds;
  std::string Text;
  int TabOrder = TControl::kNoTabStop;
  bool ReadOnly = false;  // can be selected and copied, not typed into
  TColor Color = TColor::clWindow;
};

class TEdit : public TControl {
 public:
  TEdit(TForm& owner, const EditDesign& design);

  bool ReadOnly() const { return readOnly_; }
  TColor Color() const { return color_; }

 private:
  bool readOnly_;
  TColor color_;
};
