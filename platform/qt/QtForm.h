#pragma once

#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <vector>

#include "platform/Controls.h"
#include "platform/Forms.h"

// The native window of a form: a fixed-size top-level widget holding the form's controls, with the
// keys a dialog answers.
class QtFormWindow : public QWidget {
  Q_OBJECT  // its own class name, which the accessibility factory answers for

 public:
  explicit QtFormWindow(TForm& form);
  ~QtFormWindow() override;

  // Enter, Esc and access letters, for the key-down the focused widget is about to receive.
  // Returns true when the key clicked a button.
  bool HandleDialogKey(QWidget* focus, const QKeyEvent& event);
  void FocusFirstControl();
  // While the program waits to learn how it can click (the desktop may be asking the user), the
  // window shows inactive, under the busy pointer; afterwards the focus goes to the first control.
  void SetWaiting(bool waiting);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  struct ButtonEntry {
    QPointer<QPushButton> widget;
    TButton* button;
    bool isDefault;
  };

  void BuildControls();
  void OrderTabStops();
  void ShowDefaultBorderFor(QWidget* focus);
  TButton* ButtonShownBy(const QWidget* widget) const;
  TButton* ButtonWithAccessLetter(char letter) const;

  TForm& form_;
  std::vector<ButtonEntry> buttons_;
  struct TabStop {
    int order;
    QWidget* widget;
  };
  std::vector<TabStop> tabStops_;  // in tab order once built
  QMetaObject::Connection focusTracking_;
};

class QtFormPeer : public FormPeer {
 public:
  explicit QtFormPeer(TForm& form) : window_(form) {}
  void Show() override;
  void Close() override { window_.close(); }
  void SetCaption(const std::string& caption) override {
    window_.setWindowTitle(QString::fromStdString(caption));
  }
  QtFormWindow& Window() { return window_; }

 private:
  QtFormWindow window_;
};
