// The settings dialog: the click options and the keys from any window, in the window's language.
#include <QApplication>
#include <QMessageBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/Application.h"
#include "platform/Settings.h"
#include "platform/qt/KeysSettingsBox.h"

namespace {

// Each control named for screen readers by its label, which is also its buddy (Alt+letter).
template <class Control>
Control* AddRow(QFormLayout& form, const QString& label, Control* control) {
  auto* caption = new QLabel(label);
  caption->setBuddy(control);
  control->setAccessibleName(QString(label).remove(QLatin1Char('&')).section(QLatin1Char('('), 0, 0));
  form.addRow(caption, control);
  return control;
}

QSpinBox* NumberBox(int maximum, const QString& suffix) {
  auto* box = new QSpinBox;
  box->setRange(0, maximum);
  box->setSuffix(suffix);
  box->setGroupSeparatorShown(false);
  return box;
}

class SettingsDialog : public QDialog {
 public:
  // Over the window it is opened from, in that window's face, as a dialog of the same program: the
  // desktop places it there and gives that window the focus back when it closes.
  SettingsDialog(const Settings& settings, QWidget* owner) : QDialog(owner), chosen_(settings) {
    setAttribute(Qt::WA_WindowPropagation);
    setWindowTitle(QStringLiteral("クリックの設定"));
    auto* form = new QFormLayout;
    button_ = AddRow(*form, QStringLiteral("ボタン(&B):"), new QComboBox);
    button_->addItems({QStringLiteral("左"), QStringLiteral("右"), QStringLiteral("中央")});
    clicks_ = AddRow(*form, QStringLiteral("クリック(&C):"), new QComboBox);
    clicks_->addItems(
        {QStringLiteral("シングル"), QStringLiteral("ダブル"), QStringLiteral("トリプル")});
    hold_ = AddRow(*form, QStringLiteral("押す時間(&H):"),
                   NumberBox(static_cast<int>(ClickOptions::kMaxHold), QStringLiteral(" ミリ秒")));
    stopAfterClicks_ = AddRow(
        *form, QStringLiteral("回数で停止(&N):"),
        NumberBox(static_cast<int>(ClickOptions::kMaxStopAfterClicks), QStringLiteral(" 回")));
    stopAfterClicks_->setSpecialValueText(QStringLiteral("しない"));
    stopAfterTime_ = AddRow(*form, QStringLiteral("時間で停止(&T):"), new QDoubleSpinBox);
    stopAfterTime_->setDecimals(3);
    stopAfterTime_->setRange(0, ClickOptions::kMaxStopAfterTime / 1000.0);
    stopAfterTime_->setSuffix(QStringLiteral(" 秒"));
    stopAfterTime_->setGroupSeparatorShown(false);
    stopAfterTime_->setSpecialValueText(QStringLiteral("しない"));
    jitter_ = AddRow(*form, QStringLiteral("間隔のゆらぎ(&J):"),
                     NumberBox(static_cast<int>(ClickOptions::kMaxJitter), QStringLiteral(" ミリ秒")));
    jitter_->setToolTip(QStringLiteral("各クリックを予定の時刻から前後にずらします（最大で間隔の半分）"));
    keys_ = new KeysSettingsBox([this](const QString& problem) { SayProblem(problem); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                         QDialogButtonBox::RestoreDefaults);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    QPushButton* defaults = buttons->button(QDialogButtonBox::RestoreDefaults);
    defaults->setText(QStringLiteral("既定に戻す(&D)"));
    // Words alone, as on the main window's buttons: some styles would add their own icons.
    for (QAbstractButton* button : buttons->buttons()) button->setIcon(QIcon());
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::AcceptIfValid);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(defaults, &QPushButton::clicked, this, [this] {
      // The defaults of the options and the keys; whether to take keys stays as it is.
      Settings fresh;
      fresh.GlobalKeys = keys_->isChecked();
      Show(fresh);
    });

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // nothing in it would use more room
    layout->addLayout(form);
    layout->addWidget(keys_);
    layout->addWidget(buttons);
    Show(settings);
  }

  const Settings& Chosen() const { return chosen_; }

 private:
  // A key that cannot be had keeps the dialog open, with the reason in a box over it.
  void AcceptIfValid() {
    Settings settings = chosen_;
    settings.Click.Button = static_cast<MouseButton>(button_->currentIndex());
    settings.Click.Clicks = static_cast<std::uint32_t>(clicks_->currentIndex() + 1);
    settings.Click.Hold = static_cast<std::uint32_t>(hold_->value());
    settings.Click.StopAfterClicks = static_cast<std::uint32_t>(stopAfterClicks_->value());
    settings.Click.StopAfterTime =
        static_cast<std::uint32_t>(std::llround(stopAfterTime_->value() * 1000));
    settings.Click.Jitter = static_cast<std::uint32_t>(jitter_->value());
    QString problem;
    if (!keys_->Read(settings, problem)) return SayProblem(problem);
    chosen_ = settings;
    accept();
  }

  void SayProblem(const QString& problem) { QMessageBox::warning(this, windowTitle(), problem); }

  void Show(const Settings& settings) {
    button_->setCurrentIndex(static_cast<int>(settings.Click.Button));
    clicks_->setCurrentIndex(static_cast<int>(settings.Click.Clicks) - 1);
    hold_->setValue(static_cast<int>(settings.Click.Hold));
    stopAfterClicks_->setValue(static_cast<int>(settings.Click.StopAfterClicks));
    stopAfterTime_->setValue(settings.Click.StopAfterTime / 1000.0);
    jitter_->setValue(static_cast<int>(settings.Click.Jitter));
    keys_->Show(settings);
  }

  QComboBox* button_;
  QComboBox* clicks_;
  QSpinBox* hold_;
  QSpinBox* stopAfterClicks_;
  QDoubleSpinBox* stopAfterTime_;
  QSpinBox* jitter_;
  KeysSettingsBox* keys_;
  Settings chosen_;
};

}  // namespace

bool RunSettingsDialog(Settings& settings) {
  SettingsDialog dialog(settings, QApplication::activeWindow());
  dialog.setWindowModality(Qt::ApplicationModal);
  if (dialog.exec() != QDialog::Accepted) return false;
  settings = dialog.Chosen();
  return true;
}
