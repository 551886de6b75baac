#pragma once

#include <string>

// What the update flow needs of the window: its look, its bars and the one statistics
// report of an update. The window keeps these; the flow only says when.
class UpdateDisplay {
 public:
  virtual void ShowUpdateLayout(bool update) = 0;
  virtual void ShowFileBar(int percent) = 0;
  virtual void ShowTotalBar(int percent) = 0;
  // The batch's speed and time left beside the lower bar; empty clears it.
  virtual void ShowBatchSpeed(const std::string& text) = 0;
  virtual void ReportUpdateStarted() = 0;

 protected:
  ~UpdateDisplay() = default;
};
