/*
 * Keeps one progress slot per queued item, up to kCapacity, plus the index of the slot the upper
 * bar shows. SetPercent stores a percentage for any slot, and AdvanceAfter moves the shown slot
 * forward past slots that are already complete.
 */
#include "launcher/update/flow/ProgressSlots.h"

void ProgressSlotTable::Clear() {
  slots_.clear();
  current_ = 0;
}

bool ProgressSlotTable::Add(int itemIndex) {
  // Items past the 80th get no slot, so their percentages are never stored or shown.
  if (Count() >= kCapacity) return false;
  slots_.push_back({itemIndex, 0});
  return true;
}

int ProgressSlotTable::Find(int itemIndex) const {
  for (int i = 0; i < Count(); ++i) {
    if (slots_[i].itemIndex == itemIndex) return i;
  }
  return -1;
}

bool ProgressSlotTable::SetPercent(int itemIndex, int percent) {
  int slot = Find(itemIndex);
  if (slot < 0) return false;
  slots_[slot].percent = percent;
  return slot == current_;
}

bool ProgressSlotTable::AdvanceAfter(int itemIndex, int& barPercent) {
  int slot = Find(itemIndex);
  if (slot < 0 || slot != current_ || current_ >= Count() - 1) return false;
  do {
    ++current_;
  } while (current_ < Count() && slots_[current_].percent >= 100);
  if (current_ >= Count()) return false;
  barPercent = slots_[current_].percent;
  return true;
}

int BatchPercent(std::int64_t received, std::int64_t total) {
  if (total == 0) return 0;
  // Truncates toward zero, so 2 bytes of 3 gives 66.
  return static_cast<int>(static_cast<double>(received) / static_cast<double>(total) * 100.0);
}
