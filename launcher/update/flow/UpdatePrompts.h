#pragma once

#include <string>

// Words every prompt of an update shares: the boxes are worded like the launcher's
// multi-client question and all end the same way.

constexpr wchar_t kUpdatePromptCaption[] = L"Zorvath";
// The Cancel line of every Retry/Cancel box of an update.
constexpr wchar_t kBackToLoginLine[] = L"\r\n取消:返回登录页面,不启动游戏";

// "D:" for a path on a drive, "\\server\share" for a network path, empty otherwise.
std::wstring DriveName(const std::wstring& path);

// "512 KB", "12.5 MB", "1.3 GB": rounded up, so the player frees at least enough.
std::wstring ByteCountText(unsigned long long bytes);
