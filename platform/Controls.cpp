#include "platform/Controls.h"

#include <utility>

#include "platform/Forms.h"
#include "platform/TextRules.h"

TControl::TControl(TForm& owner, std::string name, TBounds bounds, std::string text, int tabOrder)
    : name_(std::move(name)), bounds_(bounds), tabOrder_(tabOrder), designText_(std::move(text)) {
  owner.Register(*this);
}

std::string TControl::Text() const { return peer_ ? peer_->GetText() : designText_; }

void TControl::SetText(const std::string& text) {
  if (peer_) {
    peer_->SetText(text);
  } else {
    designText_ = text;
  }
}

void TControl::AttachPeer(std::unique_ptr<ControlPeer> peer) {
  peer_ = std::move(peer);
  peer_->SetText(designText_);
}

TLabel::TLabel(TForm& owner, const LabelDesign& design)
    : TControl(owner, design.Name, design.Bounds, design.Caption, kNoTabStop),
      focusControl_(design.FocusControl) {}

TButton::TButton(TForm& owner, const ButtonDesign& design)
    : TControl(owner, design.Name, design.Bounds, design.Caption, design.TabOrder),
      default_(design.Default),
      cancel_(design.Cancel),
      accessLetter_(AccessLetterOf(design.Caption)) {}

void TButton::Click() {
  if (OnClick) OnClick(this);
}

TEdit::TEdit(TForm& owner, const EditDesign& design)
    : TControl(owner, design.Name, design.Bounds, design.Text, design.TabOrder),
      readOnly_(design.ReadOnly),
      color_(design.Color) {}
