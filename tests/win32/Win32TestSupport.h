#pragma once

#include <string>

#include "platform/win32/Win32.h"

// The system's own text for an error code, as FormatMessageW gives it, without the line end.
inline std::wstring SystemReason(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring reason(text, length);
  LocalFree(text);
  while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r')) reason.pop_back();
  return reason;
}

// While it lives, the system refuses to create windows of one class on this thread with an error
// code, as a system out of resources would: a CBT hook turns their creation down.
class RefusedWindows {
 public:
  RefusedWindows(const wchar_t* windowClass, DWORD error) {
    windowClass_ = windowClass;
    error_ = error;
    hook_ = SetWindowsHookExW(WH_CBT, Refuse, nullptr, GetCurrentThreadId());
  }
  ~RefusedWindows() { UnhookWindowsHookEx(hook_); }
  RefusedWindows(const RefusedWindows&) = delete;
  RefusedWindows& operator=(const RefusedWindows&) = delete;

  bool Hooked() const { return hook_ != nullptr; }

 private:
  static LRESULT CALLBACK Refuse(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
      wchar_t name[256] = {};
      GetClassNameW(reinterpret_cast<HWND>(wParam), name, 256);
      if (lstrcmpiW(name, windowClass_) == 0) {
        SetLastError(error_);
        return 1;
      }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }

  static inline const wchar_t* windowClass_ = nullptr;
  static inline DWORD error_ = 0;
  HHOOK hook_ = nullptr;
};

// While it lives, collects what this process writes to the debugger output: OutputDebugString
// raises an exception that a vectored handler sees before anyone else.
class DebuggerOutput {
 public:
  DebuggerOutput() {
    text_.clear();
    handler_ = AddVectoredExceptionHandler(1, Collect);
  }
  ~DebuggerOutput() { RemoveVectoredExceptionHandler(handler_); }
  DebuggerOutput(const DebuggerOutput&) = delete;
  DebuggerOutput& operator=(const DebuggerOutput&) = delete;

  const std::wstring& Text() const { return text_; }

 private:
  static LONG CALLBACK Collect(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    if (record.NumberParameters >= 2) {
      const auto address = record.ExceptionInformation[1];
      if (record.ExceptionCode == DBG_PRINTEXCEPTION_WIDE_C) {
        text_ += reinterpret_cast<const wchar_t*>(address);
      } else if (record.ExceptionCode == DBG_PRINTEXCEPTION_C) {
        const auto* ansi = reinterpret_cast<const char*>(address);
        std::wstring wide(static_cast<std::size_t>(lstrlenA(ansi)), L'\0');
        wide.resize(static_cast<std::size_t>(MultiByteToWideChar(
            CP_ACP, 0, ansi, lstrlenA(ansi), wide.data(), static_cast<int>(wide.size()))));
        text_ += wide;
      }
    }
    return EXCEPTION_CONTINUE_SEARCH;
  }

  static inline std::wstring text_;
  PVOID handler_ = nullptr;
};
