/*
 * Shows the update's modal message boxes, with no owner window and the shared caption. One asks
 * whether to end the other running game clients before updating; the other is a Retry/Cancel box
 * for any given text.
 */
#include "launcher/update/flow/UpdatePrompts_win.h"

#include <windows.h>

#include "launcher/base/GameClientName.h"
#include "launcher/system/ProcessControl_win.h"
#include "launcher/update/flow/UpdatePrompts.h"

bool AgreeToCloseOtherClients() {
  // With no other client running, the box is never shown and the update may go ahead.
  if (CountOtherProcesses(kGameClientProgram) == 0) return true;
  int answer = ::MessageBoxW(nullptr,
                             L"Zorvath检测到您多开游戏\r\n确定:将关闭所有游戏窗口进行更新\r\n"
                             L"取消:继续运行,不更新,这样可能会影响游戏体验",
                             kUpdatePromptCaption, MB_OKCANCEL);
  // Any answer but OK, including closing the box, skips the update and leaves the other clients
  // running.
  if (answer != IDOK) return false;
  TerminateOtherProcesses(kGameClientProgram);
  return true;
}

bool AskUpdateRetry(const std::wstring& text) {
  return ::MessageBoxW(nullptr, text.c_str(), kUpdatePromptCaption, MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY;
}
