#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QString>
#include <functional>

#include "platform/Settings.h"

// The settings dialog's part for the keys from any window: whether to take them, and which: a
// Start and a Stop key, or one key that toggles. Where the desktop owns the keys (GNOME, KDE
// Plasma on Wayland) it says where they are changed instead. Where the desktop holds the keys the
// program takes now and has a dialog of its own for them, a button opens it.
class KeysSettingsBox : public QGroupBox {
 public:
  // `sayProblem` shows a sentence in a box over the dialog.
  explicit KeysSettingsBox(std::function<void(const QString&)> sayProblem);

  void Show(const Settings& settings);
  // Stores the box's choice in `settings`; false, with `problem` set to a sentence for the user,
  // when a key cannot be read or is taken by another program.
  bool Read(Settings& settings, QString& problem) const;

 private:
  void ShowWhichKeys();

  QRadioButton* pair_;
  QRadioButton* toggle_;
  QLineEdit* start_;
  QLineEdit* stop_;
  QLineEdit* toggleKey_;
  QLabel* note_;
  bool desktopOwnsKeys_;
  std::function<void(const QString&)> sayProblem_;
};
