# Cross-compiling for arm64 (aarch64-linux-gnu) with Debian's cross compiler and the arm64
# library packages installed beside the native ones (multiarch); scripts/build-arm64.sh uses it,
# and scripts/install-deps.sh --arm64 installs what it needs. The programs and tests run under
# qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# find_library and find_package look in /usr/lib/aarch64-linux-gnu, never in the native folder.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# pkg-config reads the arm64 packages' .pc files only (the native ones would name native
# libraries). Set here, it holds for every configure run, the automatic re-runs included.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# CTest runs the test programs through it. They load the arm64 C library of the multiarch
# packages (libc6:arm64, which the arm64 library packages bring) from where the programs' own
# loader path points. NOTE: not -L /usr/aarch64-linux-gnu: that would pair the cross
# compiler's dynamic loader with the multiarch C library, two builds of glibc, and the first
# thread a program starts spins forever.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
