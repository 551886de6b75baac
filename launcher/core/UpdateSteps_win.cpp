// What the update flow shows through the window: its update look, the two bars and the
// statistics report of an update.
#include <windows.h>

#include "launcher/core/LauncherWindow_win.h"
#include "launcher/base/Messages.h"
#include "launcher/update/statistics/StatisticsSender_win.h"

void LauncherWindow::ShowUpdateLayout(bool update) {
  // A new batch measures its own speed; the last one's figure must not linger.
  TotalBar.SetDetail(std::string());
  SetLayoutMode(update ? kUpdateLayout : kLoginLayout);
}

void LauncherWindow::ShowFileBar(int percent) { SetBarPosition(IDC_FILE_BAR, percent); }

void LauncherWindow::ShowTotalBar(int percent) { SetBarPosition(IDC_TOTAL_BAR, percent); }

void LauncherWindow::ShowBatchSpeed(const std::string& text) { TotalBar.SetDetail(text); }

void LauncherWindow::ReportUpdateStarted() {
  ReportStatisticsOnce(Statistics.get(), settings_.OpenStatistics, settings_.UpdateStatSent, kStatisticsUpdateStarted,
                       ServerId);
}
