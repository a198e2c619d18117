// Test seam of the notice (platform/win/SystemNotice.h) on Windows: the calls
// of Shell_NotifyIconW it makes, and how long it keeps its balloon.
#pragma once

#include <chrono>
#include <functional>

#include <windows.h>

#include <shellapi.h>

// While set, every Shell_NotifyIconW call of the notice goes here instead of
// the system, and its answer is the call's result.
using NotifyIconCall = std::function<BOOL(DWORD message, const NOTIFYICONDATAW& data)>;
void SetNotifyIconCallForTests(NotifyIconCall call);

// The longest the notice waits for its balloon to be seen before it takes the
// icon away (unless set: TRASSANT_NOTICE_WAIT_MS, else 30 seconds; a zero or
// negative bound restores that).
void SetNoticeWaitForTests(std::chrono::milliseconds bound);
