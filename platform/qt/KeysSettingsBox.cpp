#include "platform/qt/KeysSettingsBox.h"

#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <exception>

#include "platform/Application.h"
#include "platform/linux/choice/GlobalKeysChoice.h"
#include "platform/linux/x11/X11KeyGrab.h"
#include "platform/qt/GlobalKeys.h"

namespace {

bool X11Session() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

QLineEdit* KeyField(QFormLayout& form, const QString& label) {
  auto* field = new QLineEdit;
  field->setPlaceholderText(QStringLiteral("例: Ctrl+Shift+F10"));
  auto* caption = new QLabel(label);
  caption->setBuddy(field);
  field->setAccessibleName(QString(label).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
  form.addRow(caption, field);
  return field;
}

// The keys of `keys` that another program has grabbed on this X server, as sentences; the keys
// Quenvar holds now are its own and are not tried again.
QString TakenElsewhere(const std::vector<GlobalKey>& keys) {
  const std::vector<GlobalKey> held = Application().GlobalKeysRequested()
                                          ? Application().GlobalKeysInForce()
                                          : std::vector<GlobalKey>{};
  std::vector<GlobalKey> tried;
  for (const GlobalKey& key : keys) {
    const bool ours = std::any_of(held.begin(), held.end(),
                                  [&key](const GlobalKey& h) { return h.Chord == key.Chord; });
    if (!ours) tried.push_back(key);
  }
  if (tried.empty()) return {};
  QString taken;
  try {
    const X11KeyGrab probe(tried);  // given back as it goes
    for (const GlobalKey& key : probe.Taken()) {
      taken += (taken.isEmpty() ? "" : " ") + QString::fromStdString(KeyTakenMessage(key));
    }
  } catch (const std::exception&) {
    // No X display to ask: the keys are tried, and said, when they are taken.
  }
  return taken;
}

}  // namespace

KeysSettingsBox::KeysSettingsBox(std::function<void(const QString&)> sayProblem)
    : QGroupBox(QStringLiteral("ほかのウィンドウからもキーで開始・停止する(&G)")),
      pair_(new QRadioButton(QStringLiteral("開始キーと停止キー(&K)"))),
      toggle_(new QRadioButton(QStringLiteral("1 つのキーで切り替え(&W)"))),
      note_(new QLabel),
      sayProblem_(std::move(sayProblem)) {
  setCheckable(true);
  const std::string desktops = CurrentDesktops();
  // Where the desktop portal binds them, the desktop owns the keys and its settings change them:
  // where it holds them now, on X11 too, or else where it would be asked for them.
  desktopOwnsKeys_ =
      DesktopHoldsKeys() ||
      (!X11Session() && (IsPlasma(desktops) || desktops.find("GNOME") != std::string::npos));

  auto* form = new QFormLayout(this);
  form->addRow(pair_);
  start_ = KeyField(*form, QStringLiteral("開始キー(&R):"));
  stop_ = KeyField(*form, QStringLiteral("停止キー(&O):"));
  form->addRow(toggle_);
  toggleKey_ = KeyField(*form, QStringLiteral("切り替えキー(&E):"));
  note_->setWordWrap(true);
  form->addRow(note_);
  const bool desktopDialog = DesktopKeysDialogOffered();
  if (desktopOwnsKeys_) {
    note_->setText(desktopDialog
                       ? QStringLiteral("このデスクトップではキーをデスクトップが管理します。変更す"
                                        "るには下のボタンでデスクトップの設定を開いてください。")
                       : QStringLiteral("このデスクトップではキーをデスクトップが管理します。キー"
                                        "はデスクトップの設定（キーボードのショートカット）で変更"
                                        "してください。"));
  }
  note_->setVisible(desktopOwnsKeys_ || !X11Session());
  if (desktopDialog) {
    auto* button = new QPushButton(QStringLiteral("デスクトップでキーを設定(&S)..."));
    auto* row = new QHBoxLayout;  // the button as wide as its words, as the dialog's others
    row->addWidget(button);
    row->addStretch();
    form->addRow(row);
    connect(button, &QPushButton::clicked, this, [this] {
      // Said on stderr, as the program's other sentences of the desktop are, and over the dialog
      // while it is open.
      ShowDesktopKeysDialog([box = QPointer<KeysSettingsBox>(this)](const std::string& why) {
        std::fprintf(stderr, "quenvar: %s\n", why.c_str());
        if (box) box->sayProblem_(QString::fromStdString(why));
      });
    });
  }
  connect(pair_, &QRadioButton::toggled, this, [this] { ShowWhichKeys(); });
}

void KeysSettingsBox::Show(const Settings& settings) {
  setChecked(settings.GlobalKeys);
  start_->setText(QString::fromStdString(KeyText(settings.Keys.Start)));
  stop_->setText(QString::fromStdString(KeyText(settings.Keys.Stop)));
  toggleKey_->setText(settings.Keys.Toggle ? QString::fromStdString(KeyText(*settings.Keys.Toggle))
                                           : QString());
  (settings.Keys.Toggle ? toggle_ : pair_)->setChecked(true);
  // Where no program may take keys (sway and its like), what to bind for the keys shown.
  if (!X11Session() && !desktopOwnsKeys_) {
    note_->setText(
        QStringLiteral("このデスクトップではプログラムがキーを取れません。次のとおりデスクトップの"
                       "設定に加えてください。\n") +
        QString::fromStdString(
            WithoutPortal(false, CurrentDesktops(), GlobalKeysFor(settings.Keys)).advice));
  }
  ShowWhichKeys();
}

void KeysSettingsBox::ShowWhichKeys() {
  for (QWidget* field :
       std::initializer_list<QWidget*>{pair_, toggle_, start_, stop_, toggleKey_}) {
    field->setEnabled(!desktopOwnsKeys_);
  }
  if (desktopOwnsKeys_) return;
  start_->setEnabled(pair_->isChecked());
  stop_->setEnabled(pair_->isChecked());
  toggleKey_->setEnabled(toggle_->isChecked());
}

bool KeysSettingsBox::Read(Settings& settings, QString& problem) const {
  settings.GlobalKeys = isChecked();
  // Where the desktop owns them, or they are not wanted, the keys are kept as they were.
  if (desktopOwnsKeys_ || !isChecked()) return true;
  const auto chord = [&problem](const QLineEdit* field) -> std::optional<KeyChord> {
    std::optional<KeyChord> read = ParseKeyChord(field->text().trimmed().toStdString());
    if (!read) {
      problem = QString::fromStdString(UnreadableKeyMessage(field->text().toStdString()));
    }
    return read;
  };
  KeyChoice keys = settings.Keys;
  if (toggle_->isChecked()) {
    keys.Toggle = chord(toggleKey_);
    if (!keys.Toggle) return false;
  } else {
    const std::optional<KeyChord> start = chord(start_);
    if (!start) return false;
    const std::optional<KeyChord> stop = chord(stop_);
    if (!stop) return false;
    if (*start == *stop) {
      problem = QString::fromUtf8(kSameStartAndStopKeyMessage);
      return false;
    }
    keys = {*start, *stop, std::nullopt};
  }
  if (X11Session()) {
    problem = TakenElsewhere(GlobalKeysFor(keys));
    if (!problem.isEmpty()) return false;
  }
  settings.Keys = keys;
  return true;
}
