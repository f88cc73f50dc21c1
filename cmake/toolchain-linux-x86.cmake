# The portable core built as 32-bit x86 Linux programs (gcc -m32, Debian's
# g++-multilib) and its test suites run under qemu-i386 user-mode emulation:
# the sizes and offsets of a 32-bit build (size_t, off_t, file offsets past
# 2 GiB) checked on a machine whose kernel runs no 32-bit programs. Used with
# QSO_CORE_ONLY (scripts/linux-x86.sh).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
# The multilib's 32-bit libraries; the 64-bit ones of the host must not be
# picked up.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

find_program(QSO_QEMU_I386 NAMES qemu-i386-static qemu-i386 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QSO_QEMU_I386})
