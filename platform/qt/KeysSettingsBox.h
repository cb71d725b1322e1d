#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QString>

#include "platform/Settings.h"

// The settings dialog's part for the keys from any window: whether to take them, and which: a
// Start and a Stop key, or one key that toggles. Where the desktop owns the keys (GNOME, KDE
// Plasma on Wayland) it says where they are changed instead.
class KeysSettingsBox : public QGroupBox {
 public:
  KeysSettingsBox();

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
};
