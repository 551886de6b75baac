#include "ImportStandIn_win.h"

#include <cstring>

ImportStandIn::ImportStandIn(const char* dll, const char* function, void* standIn) {
  // GetModuleHandleA(nullptr) is the executable itself, so only its own imports change, not those
  // of the DLLs it loads.
  auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleA(nullptr));
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // The descriptor list ends at an entry whose Name is 0, and DLL names match without regard to
  // case.
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); d->Name != 0; ++d) {
    if (::lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), dll) != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    // The name table and the address table are walked in step, so the nth name belongs to the nth
    // slot. Imports by ordinal have no name and are passed over, and only the first match is
    // changed.
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(name->Name), function) != 0) continue;
      slot_ = &slots->u1.Function;
      original_ = *slot_;
      Put(reinterpret_cast<Address>(standIn));
      return;
    }
  }
}

ImportStandIn::~ImportStandIn() {
  if (slot_ != nullptr) Put(original_);
}

void ImportStandIn::Put(Address value) {
  // The slot's page is made writable just for the write, then given back its earlier protection.
  DWORD protection = 0;
  ::VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &protection);
  *slot_ = value;
  ::VirtualProtect(slot_, sizeof *slot_, protection, &protection);
}
