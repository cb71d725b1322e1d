#include "platform/Forms.h"

#include <utility>

TForm::TForm(FormDesign design) : design_(std::move(design)) {}

TForm::~TForm() = default;

TButton* TForm::DefaultButton() const { return FirstButtonWhere(&TButton::Default); }

TButton* TForm::CancelButton() const { return FirstButtonWhere(&TButton::Cancel); }

TButton* TForm::FirstButtonWhere(bool (TButton::*trait)() const) const {
  for (TControl* control : controls_) {
    auto* button = dynamic_cast<TButton*>(control);
    if (button && (button->*trait)()) return button;
  }
  return nullptr;
}

void TForm::Show() {
  if (!peer_) peer_ = CreateFormPeer(*this);
  peer_->Show();
}

void TForm::SetCaption(const std::string& caption) {
  design_.Caption = caption;
  if (peer_) peer_->SetCaption(caption);
}

void TForm::Close() {
  if (peer_) peer_->Close();
}

void TForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}
