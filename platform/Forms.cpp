#include "platform/Forms.h"

#include <utility>

TForm::TForm(FormDesign design) : design_(std::move(design)) {}

TForm::~TForm() = default;

void TForm::Show() {
  if (!peer_) peer_ = CreateFormPeer(*this);
  peer_->Show();
}

void TForm::Close() {
  if (peer_) peer_->Close();
}

void TForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}
