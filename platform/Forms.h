#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Controls.h"

// The form's font: a face, its character set and the height of its characters in pixels at 96 dpi.
struct TFontDesign {
  std::string Name;
  int Charset = 0;
  int CharHeight = 12;
};

inline constexpr int SHIFTJIS_CHARSET = 128;

struct FormDesign {
  std::string Name;
  std::string Caption;
  int ClientWidth = 0;
  int ClientHeight = 0;
  // Equal minimum and maximum constraints pin the outer size, frame included.
  int ConstrainedWidth = 0;
  int ConstrainedHeight = 0;
  TColor Color = TColor::clBtnFace;
  TFontDesign Font;
};

// The native side of a form.
class FormPeer {
 public:
  virtual ~FormPeer() = default;
  virtual void Show() = 0;
  virtual void Close() = 0;
  virtual void SetCaption(const std::string& caption) = 0;
};

// Builds the native window and controls of a form; the build's backend.
std::unique_ptr<FormPeer> CreateFormPeer(TForm& form);

// A window built from its design. Its controls register themselves in declaration order and live
// exactly as long as the form, since they are its members.
class TForm : public TObject {
 public:
  explicit TForm(FormDesign design);
  ~TForm() override;

  const FormDesign& Design() const { return design_; }
  // The title bar's text; the design's until it is set.
  void SetCaption(const std::string& caption);
  const std::vector<TControl*>& Controls() const { return controls_; }
  // The button Enter clicks when no button has the focus, and the one Esc clicks; null if none.
  TButton* DefaultButton() const;
  TButton* CancelButton() const;

  // Builds the native window on first use.
  void Show();
  // Closing the main form ends the program.
  void Close();
  FormPeer* Peer() const { return peer_.get(); }

  TNotifyEvent OnCreate;
  void DoCreate();

 private:
  friend class TControl;
  void Register(TControl& control) { controls_.push_back(&control); }
  TButton* FirstButtonWhere(bool (TButton::*trait)() const) const;

  FormDesign design_;
  std::vector<TControl*> controls_;
  std::unique_ptr<FormPeer> peer_;
};
