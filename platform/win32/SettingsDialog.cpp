// The settings dialog on Windows: the resource IDD_SETTINGS (resources/SettingsDialog.rc), modal
// over the main window and in its font. A value a field does not take, or a key another program
// holds, is said in a box on OK, and the dialog stays open on that field.
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "platform/Application.h"
#include "platform/Settings.h"
#include "platform/win32/FormWindow.h"
#include "platform/win32/GlobalHotKeys.h"
#include "platform/win32/SystemError.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32.h"
#include "resources/SettingsDialogIds.h"

namespace {

// The fields that hold a click option's number as SetClickOption reads it, each with its label's
// words for the box that says what it takes.
struct NumberField {
  int id;
  const char* option;
  const char* label;
};
constexpr std::array<NumberField, 3> kNumberFields{{
    {IDC_SETTINGS_HOLD, "Hold", "押す時間"},
    {IDC_SETTINGS_STOP_AFTER_CLICKS, "StopAfterClicks", "回数で停止"},
    {IDC_SETTINGS_JITTER, "Jitter", "間隔のゆらぎ"},
}};

// In the order of MouseButton, and of the clicks per tick from 1.
constexpr std::array<const wchar_t*, 3> kButtonNames{L"左", L"右", L"中央"};
constexpr std::array<const wchar_t*, 3> kClicksNames{L"シングル", L"ダブル", L"トリプル"};

std::string FieldText(HWND dialog, int id) {
  HWND field = GetDlgItem(dialog, id);
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(field)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(field, text.data(), static_cast<int>(text.size()))));
  return Utf8FromWide(text);
}

void SetFieldText(HWND dialog, int id, const std::string& text) {
  SetDlgItemTextW(dialog, id, WideFromUtf8(text).c_str());
}

// Whole seconds as a number of seconds, as the label has it; anything finer in milliseconds.
std::string StopAfterTimeText(std::uint32_t milliseconds) {
  return milliseconds % 1000 == 0 ? std::to_string(milliseconds / 1000)
                                  : std::to_string(milliseconds) + "ms";
}

// The key fields of the way chosen, when keys from other windows are wanted at all.
void ShowWhichKeys(HWND dialog) {
  const bool wanted = IsDlgButtonChecked(dialog, IDC_SETTINGS_GLOBAL_KEYS) == BST_CHECKED;
  const bool toggle = IsDlgButtonChecked(dialog, IDC_SETTINGS_KEY_TOGGLE) == BST_CHECKED;
  EnableWindow(GetDlgItem(dialog, IDC_SETTINGS_KEY_PAIR), wanted);
  EnableWindow(GetDlgItem(dialog, IDC_SETTINGS_KEY_TOGGLE), wanted);
  EnableWindow(GetDlgItem(dialog, IDC_SETTINGS_START_KEY), wanted && !toggle);
  EnableWindow(GetDlgItem(dialog, IDC_SETTINGS_STOP_KEY), wanted && !toggle);
  EnableWindow(GetDlgItem(dialog, IDC_SETTINGS_TOGGLE_KEY), wanted && toggle);
}

void Show(HWND dialog, const Settings& settings) {
  SendDlgItemMessageW(dialog, IDC_SETTINGS_BUTTON, CB_SETCURSEL,
                      static_cast<WPARAM>(settings.Click.Button), 0);
  SendDlgItemMessageW(dialog, IDC_SETTINGS_CLICKS, CB_SETCURSEL, settings.Click.Clicks - 1, 0);
  for (const NumberField& field : kNumberFields) {
    SetFieldText(dialog, field.id, ClickOptionText(settings.Click, field.option));
  }
  SetFieldText(dialog, IDC_SETTINGS_STOP_AFTER_TIME,
               StopAfterTimeText(settings.Click.StopAfterTime));
  CheckDlgButton(dialog, IDC_SETTINGS_GLOBAL_KEYS,
                 settings.GlobalKeys ? BST_CHECKED : BST_UNCHECKED);
  const KeyChoice& keys = settings.Keys;
  CheckRadioButton(dialog, IDC_SETTINGS_KEY_PAIR, IDC_SETTINGS_KEY_TOGGLE,
                   keys.Toggle ? IDC_SETTINGS_KEY_TOGGLE : IDC_SETTINGS_KEY_PAIR);
  SetFieldText(dialog, IDC_SETTINGS_START_KEY, KeyText(keys.Start));
  SetFieldText(dialog, IDC_SETTINGS_STOP_KEY, KeyText(keys.Stop));
  SetFieldText(dialog, IDC_SETTINGS_TOGGLE_KEY, keys.Toggle ? KeyText(*keys.Toggle) : "");
  ShowWhichKeys(dialog);
}

struct Refusal {
  int id;
  std::string sentence;
};

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The keys of `keys` that another program holds, as sentences, a line each. The keys Quenvar
// holds now are its own and are not tried again: RegisterHotKey refuses a key held by anyone.
std::string TakenElsewhere(HWND dialog, const KeyChoice& keys) {
  const std::vector<GlobalKey> held = Application().GlobalKeysRequested()
                                          ? Application().GlobalKeysInForce()
                                          : std::vector<GlobalKey>{};
  std::vector<GlobalKey> tried;
  for (const GlobalKey& key : GlobalKeysFor(keys)) {
    const bool ours = std::any_of(held.begin(), held.end(),
                                  [&key](const GlobalKey& h) { return h.Chord == key.Chord; });
    if (!ours) tried.push_back(key);
  }
  // Registered to the dialog for a moment, and given back as the probe goes.
  const GlobalHotKeys probe(dialog, tried);
  return probe.Refusals();
}

// The key choice the dialog shows, when its fields' keys can be read and taken.
std::optional<Refusal> ReadKeys(HWND dialog, KeyChoice& chosen) {
  std::optional<Refusal> refusal;
  const auto chord = [&](int id) -> std::optional<KeyChord> {
    const std::string text = FieldText(dialog, id);
    std::optional<KeyChord> read = ParseKeyChord(Trimmed(text));
    if (!read) {
      refusal = Refusal{id, UnreadableKeyMessage(text)};
    }
    return read;
  };
  KeyChoice keys = chosen;
  int firstField = IDC_SETTINGS_TOGGLE_KEY;
  if (IsDlgButtonChecked(dialog, IDC_SETTINGS_KEY_TOGGLE) == BST_CHECKED) {
    keys.Toggle = chord(IDC_SETTINGS_TOGGLE_KEY);
    if (!keys.Toggle) return refusal;
  } else {
    firstField = IDC_SETTINGS_START_KEY;
    const std::optional<KeyChord> start = chord(IDC_SETTINGS_START_KEY);
    if (!start) return refusal;
    const std::optional<KeyChord> stop = chord(IDC_SETTINGS_STOP_KEY);
    if (!stop) return refusal;
    if (*start == *stop) {
      return Refusal{IDC_SETTINGS_STOP_KEY, kSameStartAndStopKeyMessage};
    }
    keys = {*start, *stop, std::nullopt};
  }
  const std::string taken = TakenElsewhere(dialog, keys);
  if (!taken.empty()) return Refusal{firstField, taken};
  chosen = keys;
  return std::nullopt;
}

// Puts what the dialog shows in `settings`; or, leaving them alone, names the first field whose
// text is not a value it takes.
std::optional<Refusal> Read(HWND dialog, Settings& settings) {
  // The keys stay as they were while they are not wanted.
  Settings chosen = settings;
  chosen.Click.Button = static_cast<MouseButton>(
      SendDlgItemMessageW(dialog, IDC_SETTINGS_BUTTON, CB_GETCURSEL, 0, 0));
  chosen.Click.Clicks = static_cast<std::uint32_t>(
      SendDlgItemMessageW(dialog, IDC_SETTINGS_CLICKS, CB_GETCURSEL, 0, 0) + 1);
  for (const NumberField& field : kNumberFields) {
    const std::string text = FieldText(dialog, field.id);
    const std::string takes = SetClickOption(chosen.Click, field.option, text);
    if (!takes.empty()) {
      return Refusal{field.id,
                     std::string(field.label) + " takes " + takes + ", not \"" + text + "\"."};
    }
  }
  const std::string time = FieldText(dialog, IDC_SETTINGS_STOP_AFTER_TIME);
  const std::optional<std::uint32_t> milliseconds = ParseDuration(time);
  if (!milliseconds) {
    return Refusal{IDC_SETTINGS_STOP_AFTER_TIME,
                   "時間で停止 takes seconds, or a duration such as 5m, 1h30m or 250ms, up to "
                   "1000h (0 for none), not \"" +
                       time + "\"."};
  }
  chosen.Click.StopAfterTime = *milliseconds;
  chosen.GlobalKeys = IsDlgButtonChecked(dialog, IDC_SETTINGS_GLOBAL_KEYS) == BST_CHECKED;
  if (chosen.GlobalKeys) {
    if (std::optional<Refusal> refusal = ReadKeys(dialog, chosen.Keys)) return refusal;
  }
  settings = chosen;
  return std::nullopt;
}

void Initialize(HWND dialog, const Settings& settings) {
  // The main window's font, which has the glyphs; the template's face may not be installed.
  if (const HFONT font = NativeFontOf(Application().MainForm())) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
  }
  for (const wchar_t* name : kButtonNames) {
    SendDlgItemMessageW(dialog, IDC_SETTINGS_BUTTON, CB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(name));
  }
  for (const wchar_t* name : kClicksNames) {
    SendDlgItemMessageW(dialog, IDC_SETTINGS_CLICKS, CB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(name));
  }
  Show(dialog, settings);
}

void OnOk(HWND dialog, Settings& settings) {
  const std::optional<Refusal> refusal = Read(dialog, settings);
  if (!refusal) {
    EndDialog(dialog, IDOK);
    return;
  }
  MessageBoxW(dialog, WideFromUtf8(refusal->sentence).c_str(),
              WideFromUtf8(Application().Title()).c_str(), MB_ICONWARNING | MB_OK);
  // The focus back on that field, its text selected for typing over.
  SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, refusal->id)),
               TRUE);
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    Application().Guard([&] { Initialize(dialog, *reinterpret_cast<Settings*>(lParam)); });
    return TRUE;  // the focus on the first field
  }
  if (message != WM_COMMAND) return FALSE;
  auto& settings = *reinterpret_cast<Settings*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (LOWORD(wParam)) {
    case IDOK:
      Application().Guard([&] { OnOk(dialog, settings); });
      return TRUE;
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case IDC_SETTINGS_DEFAULTS:
      Application().Guard([&] { Show(dialog, Settings{}); });
      return TRUE;
    case IDC_SETTINGS_KEY_PAIR:
    case IDC_SETTINGS_KEY_TOGGLE:
      // Left to the auto radio buttons, under wine the toggle stayed checked when the pair was
      // chosen (the key fields lie between them in their group): each unchecks the other here.
      if (HIWORD(wParam) == BN_CLICKED) {
        CheckRadioButton(dialog, IDC_SETTINGS_KEY_PAIR, IDC_SETTINGS_KEY_TOGGLE, LOWORD(wParam));
      }
      [[fallthrough]];
    case IDC_SETTINGS_GLOBAL_KEYS:
      if (HIWORD(wParam) == BN_CLICKED) ShowWhichKeys(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

bool RunSettingsDialog(Settings& settings) {
  Settings edited = settings;
  const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SETTINGS),
                                         NativeWindowOf(Application().MainForm()), DialogProc,
                                         reinterpret_cast<LPARAM>(&edited));
  if (result == -1 || result == 0) throw SystemError("cannot open the settings dialog");
  if (result != IDOK) return false;
  settings = edited;
  return true;
}
