#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cerrno>

#include "platform/random.h"

namespace tunex::platform::native {
namespace {

// The two generators are looked up by name, so that neither library is a
// link-time dependency: the system's preferred one of bcrypt.dll (Vista on),
// else advapi32.dll's older entry point (exported as SystemFunction036).
using BCryptGenRandomCall = LONG(WINAPI*)(void* algorithm, UCHAR* bytes, ULONG size, ULONG flags);
using RtlGenRandomCall = BOOLEAN(WINAPI*)(void* bytes, ULONG size);
constexpr ULONG kUseSystemPreferredRng = 0x00000002;

template <typename Call>
Call find(const wchar_t* library, const char* name) {
  HMODULE module = LoadLibraryW(library);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

int random_bytes(void* bytes, size_t size) {
  static const auto bcrypt = find<BCryptGenRandomCall>(L"bcrypt.dll", "BCryptGenRandom");
  static const auto rtl = find<RtlGenRandomCall>(L"advapi32.dll", "SystemFunction036");
  const auto n = static_cast<ULONG>(size);
  if (bcrypt != nullptr &&
      bcrypt(nullptr, static_cast<UCHAR*>(bytes), n, kUseSystemPreferredRng) >= 0) {
    return 0;
  }
  if (rtl != nullptr && rtl(bytes, n)) return 0;
  errno = ENOSYS;
  return -1;
}

}  // namespace tunex::platform::native
