/*
 * Looks up a download item's addresses by index, giving a shared empty string for any index out of
 * range.
 */
#include "launcher/update/transfer/DownloadItem.h"

const std::string& AddressOf(const DownloadItem& item, int address) {
  static const std::string kNone;
  if (address < 0 || address >= static_cast<int>(item.request.addresses.size())) return kNone;
  return item.request.addresses[address];
}

const std::string& PartAddressOf(const DownloadItem& item) {
  const int address = item.sources.partAddress;
  // A negative partAddress falls back to the first address.
  return AddressOf(item, address >= 0 ? address : 0);
}
