#include "support/WindowsImportHook.h"

#include <cstdint>
#include <cstring>
#include <cwctype>

namespace testsupport {
namespace {

// Every slot of the program's import table that holds the function `name`.
template <typename Visit> void ForEachSlot(const char* name, Visit&& visit) {
  auto* base = reinterpret_cast<std::uint8_t*>(::GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0)
    return;
  for (auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       dll->Name != 0; ++dll) {
    if (dll->OriginalFirstThunk == 0)
      continue; // no names to go by
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
        continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) == 0)
        visit(reinterpret_cast<void**>(&slots->u1.Function));
    }
  }
}

void Put(void** slot, void* function) {
  DWORD old = 0;
  ::VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
  *slot = function;
  ::VirtualProtect(slot, sizeof *slot, old, &old);
}

// `path` without the "\\?\" that lets it be long.
std::wstring Plain(std::wstring path) {
  if (path.rfind(L"\\\\?\\", 0) == 0)
    path.erase(0, 4);
  return path;
}

bool StartsWithFolder(const std::wstring& path, const std::wstring& folder) {
  if (folder.empty() || path.size() < folder.size())
    return false;
  for (std::size_t i = 0; i < folder.size(); ++i) {
    if (std::towlower(path[i]) != std::towlower(folder[i]))
      return false;
  }
  return path.size() == folder.size() || path[folder.size()] == L'\\' || folder.back() == L'\\';
}

} // namespace

ImportHook::ImportHook(const char* name, void* hook) : name_(name) {
  ForEachSlot(name, [&](void** slot) {
    if (original_ == nullptr)
      original_ = *slot;
    Put(slot, hook);
  });
}

ImportHook::~ImportHook() {
  if (original_ != nullptr)
    ForEachSlot(name_.c_str(), [&](void** slot) { Put(slot, original_); });
}

bool PathIsBelow(const wchar_t* path, const std::wstring& folder) {
  if (path == nullptr)
    return false;
  wchar_t full[4096];
  const DWORD n = ::GetFullPathNameW(path, 4096, full, nullptr);
  return n > 0 && n < 4096 && StartsWithFolder(Plain(std::wstring(full, n)), Plain(folder));
}

bool HandleIsBelow(HANDLE h, const std::wstring& folder) {
  wchar_t path[4096];
  const DWORD n =
      ::GetFinalPathNameByHandleW(h, path, 4096, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  return n > 0 && n < 4096 && StartsWithFolder(Plain(std::wstring(path, n)), Plain(folder));
}

} // namespace testsupport
