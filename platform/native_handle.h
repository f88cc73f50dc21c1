// What the system hands out for an open file, without its headers: a file
// descriptor on POSIX, a HANDLE on Windows.
#pragma once

namespace qso::platform {

#ifdef _WIN32
using NativeHandle = void*;
// INVALID_HANDLE_VALUE, which CreateFileW returns on failure.
inline NativeHandle const kNoHandle = reinterpret_cast<void*>(static_cast<long long>(-1));
#else
using NativeHandle = int;
inline constexpr NativeHandle kNoHandle = -1;
#endif

}  // namespace qso::platform
