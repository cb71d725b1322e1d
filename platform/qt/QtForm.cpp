#include "platform/qt/QtForm.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <algorithm>
#include <memory>

#include "platform/Application.h"
#include "platform/FontChoice.h"
#include "platform/qt/QtTextField.h"

namespace {

QString ToQString(const std::string& text) { return QString::fromStdString(text); }

// Each peer owns its widget, so a control never outlives the widget that calls back into it.
template <class Widget>
class QtControlPeer : public ControlPeer {
 public:
  explicit QtControlPeer(Widget* widget) : widget_(widget) {}
  ~QtControlPeer() override { delete widget_.data(); }
  std::string GetText() const override { return widget_->text().toStdString(); }

 protected:
  QPointer<Widget> widget_;
};

class QtLabelPeer : public QtControlPeer<QLabel> {
 public:
  using QtControlPeer::QtControlPeer;
  void SetText(const std::string& text) override {
    widget_->setText(ToQString(text));
    widget_->adjustSize();  // labels size themselves to their text
  }
};

class QtButtonPeer : public QtControlPeer<QPushButton> {
 public:
  using QtControlPeer::QtControlPeer;
  void SetText(const std::string& text) override {
    widget_->setText(ToQString(text));
    // The access letter stays underlined, but the form routes it, so that Alt+letter and the
    // bare letter on a focused button click at once, like every other way of pressing it.
    widget_->setShortcut(QKeySequence());
  }
};

class QtEditPeer : public QtControlPeer<QtTextField> {
 public:
  using QtControlPeer::QtControlPeer;
  void SetText(const std::string& text) override { widget_->setText(ToQString(text)); }
};

QFont FontFor(const TFontDesign& design) {
  QStringList families;
  for (const std::string& family : WindowFaceFamilies(design.Name)) families << ToQString(family);
  QFont font;
  font.setFamilies(families);
  font.setPixelSize(design.CharHeight);
  return font;
}

QColor ColorOf(TColor color, const QPalette& palette) {
  return color == TColor::clBtnFace ? palette.color(QPalette::Button)
                                    : palette.color(QPalette::Base);
}

void Place(QWidget& widget, const TBounds& bounds) {
  widget.setGeometry(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
}

// To a screen reader the form is a window (a frame, to AT-SPI), named by its title; Qt would make
// a plain top-level widget a "filler".
QAccessibleInterface* AccessibleFor(const QString&, QObject* object) {
  auto* window = qobject_cast<QtFormWindow*>(object);
  return window ? new QAccessibleWidget(window, QAccessible::Window) : nullptr;
}

// Once for each application object: its destruction clears the factories.
void InstallAccessibleFactory() { QAccessible::installFactory(AccessibleFor); }
Q_COREAPP_STARTUP_FUNCTION(InstallAccessibleFactory)

}  // namespace

QtFormWindow::QtFormWindow(TForm& form)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      form_(form) {
  const FormDesign& design = form.Design();
  setObjectName(ToQString(design.Name));
  setWindowTitle(ToQString(design.Caption));
  setFixedSize(design.ClientWidth, design.ClientHeight);
  setFont(FontFor(design.Font));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ColorOf(design.Color, palette));
  setPalette(palette);
  setAutoFillBackground(true);

  BuildControls();
  OrderTabStops();
  focusTracking_ = QObject::connect(qApp, &QApplication::focusChanged,
                                    [this](QWidget*, QWidget* now) { ShowDefaultBorderFor(now); });
  ShowDefaultBorderFor(nullptr);
}

QtFormWindow::~QtFormWindow() { QObject::disconnect(focusTracking_); }

void QtFormWindow::BuildControls() {
  for (TControl* control : form_.Controls()) {
    if (auto* label = dynamic_cast<TLabel*>(control)) {
      auto* widget = new QLabel(this);
      widget->move(label->Bounds().Left, label->Bounds().Top);
      widget->setObjectName(ToQString(label->Name()));
      label->AttachPeer(std::make_unique<QtLabelPeer>(widget));
    } else if (auto* button = dynamic_cast<TButton*>(control)) {
      auto* widget = new QPushButton(this);
      Place(*widget, button->Bounds());
      widget->setObjectName(ToQString(button->Name()));
      widget->setAutoDefault(false);
      QObject::connect(widget, &QPushButton::clicked,
                       [button] { Application().Guard([button] { button->Click(); }); });
      button->AttachPeer(std::make_unique<QtButtonPeer>(widget));
      buttons_.push_back({widget, button, button->Default()});
      tabStops_.push_back({button->TabOrder(), widget});
    } else if (auto* edit = dynamic_cast<TEdit*>(control)) {
      auto* widget = new QtTextField(this);  // any text, of any length
      Place(*widget, edit->Bounds());
      widget->setObjectName(ToQString(edit->Name()));
      widget->setReadOnly(edit->ReadOnly());
      QPalette palette = widget->palette();
      palette.setColor(QPalette::Base, ColorOf(edit->Color(), palette));
      widget->setPalette(palette);
      edit->AttachPeer(std::make_unique<QtEditPeer>(widget));
      tabStops_.push_back({edit->TabOrder(), widget});
    }
  }
  // A label's buddy takes the label's text as its accessible name ("クリック間隔" for the
  // interval field), which is what a screen reader announces on entering it.
  for (TControl* control : form_.Controls()) {
    const auto* label = dynamic_cast<TLabel*>(control);
    if (!label || !label->FocusControl()) continue;
    findChild<QLabel*>(ToQString(label->Name()))
        ->setBuddy(findChild<QWidget*>(ToQString(label->FocusControl()->Name())));
  }
}

void QtFormWindow::OrderTabStops() {
  std::stable_sort(tabStops_.begin(), tabStops_.end(),
                   [](const TabStop& a, const TabStop& b) { return a.order < b.order; });
  for (std::size_t i = 1; i < tabStops_.size(); ++i) {
    QWidget::setTabOrder(tabStops_[i - 1].widget, tabStops_[i].widget);
  }
}

void QtFormWindow::FocusFirstControl() {
  if (!tabStops_.empty()) tabStops_.front().widget->setFocus(Qt::OtherFocusReason);
}

void QtFormWindow::SetWaiting(bool waiting) {
  setEnabled(!waiting);
  if (waiting) {
    setCursor(Qt::BusyCursor);
    return;
  }
  unsetCursor();
  FocusFirstControl();
  activateWindow();
}

// The button Enter would click wears the default border: the focused button, else the default one.
void QtFormWindow::ShowDefaultBorderFor(QWidget* focus) {
  const bool buttonFocused = ButtonShownBy(focus) != nullptr;
  for (const ButtonEntry& entry : buttons_) {
    if (!entry.widget) continue;
    entry.widget->setDefault(buttonFocused ? entry.widget == focus : entry.isDefault);
  }
}

TButton* QtFormWindow::ButtonShownBy(const QWidget* widget) const {
  for (const ButtonEntry& entry : buttons_) {
    if (widget && entry.widget == widget) return entry.button;
  }
  return nullptr;
}

TButton* QtFormWindow::ButtonWithAccessLetter(char letter) const {
  for (const ButtonEntry& entry : buttons_) {
    if (entry.button->AccessLetter() == letter) return entry.button;
  }
  return nullptr;
}

bool QtFormWindow::HandleDialogKey(QWidget* focus, const QKeyEvent& event) {
  const Qt::KeyboardModifiers held =
      event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  TButton* focusedButton = ButtonShownBy(focus);
  TButton* target = nullptr;

  const int key = event.key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && held == Qt::NoModifier) {
    target = focusedButton ? focusedButton : form_.DefaultButton();
  } else if (key == Qt::Key_Escape && held == Qt::NoModifier) {
    target = form_.CancelButton();
  } else if (key >= Qt::Key_A && key <= Qt::Key_Z && !(held & Qt::ControlModifier)) {
    // With Alt from anywhere; alone only while a button has the focus, since an edit types it.
    if ((held & Qt::AltModifier) || focusedButton) {
      target = ButtonWithAccessLetter(static_cast<char>(key));
    }
  }
  if (!target) return false;
  target->Click();
  return true;
}

// Offered where no control takes it: the window's free area and its buttons, by the pointer or
// the context-menu key.
void QtFormWindow::contextMenuEvent(QContextMenuEvent* event) {
  if (&form_ != Application().MainForm()) return QWidget::contextMenuEvent(event);
  QMenu menu(this);
  menu.addAction(QString::fromUtf8(kSettingsMenuItem), [this] {
    Application().EditSettings();
    // The keys are the window's again, whatever the desktop does as the dialog goes.
    activateWindow();
  });
  menu.exec(event->globalPos());
}

void QtFormWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  if (&form_ == Application().MainForm()) Application().Terminate();
}

void QtFormPeer::Show() {
  if (!window_.isVisible()) window_.FocusFirstControl();
  window_.show();
  window_.activateWindow();
}

std::unique_ptr<FormPeer> CreateFormPeer(TForm& form) { return std::make_unique<QtFormPeer>(form); }
