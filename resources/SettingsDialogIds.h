#pragma once

// The settings dialog's resource and its controls, shared by SettingsDialog.rc and the dialog's
// procedure (platform/win32/SettingsDialog.cpp).
#define IDD_SETTINGS 100
#define IDC_SETTINGS_BUTTON 1001
#define IDC_SETTINGS_CLICKS 1002
#define IDC_SETTINGS_HOLD 1003
#define IDC_SETTINGS_STOP_AFTER_CLICKS 1004
#define IDC_SETTINGS_STOP_AFTER_TIME 1005
#define IDC_SETTINGS_JITTER 1006
#define IDC_SETTINGS_GLOBAL_KEYS 1007
#define IDC_SETTINGS_DEFAULTS 1008
// The two radio buttons' ids follow each other, as CheckRadioButton takes them.
#define IDC_SETTINGS_KEY_PAIR 1009
#define IDC_SETTINGS_KEY_TOGGLE 1010
#define IDC_SETTINGS_START_KEY 1011
#define IDC_SETTINGS_STOP_KEY 1012
#define IDC_SETTINGS_TOGGLE_KEY 1013
