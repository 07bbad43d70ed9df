# Shared by toolchain-linux-arm64.cmake and toolchain-linux-armhf.cmake: a
# Linux cross build with Debian's cross compiler for TARVO_CROSS_TRIPLET and
# the target architecture's own libraries from multiarch (dpkg
# --add-architecture TARVO_DEB_ARCH, then e.g. libncurses-dev:TARVO_DEB_ARCH;
# scripts/setup does both).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_LIBRARY_ARCHITECTURE ${TARVO_CROSS_TRIPLET})

find_program(CMAKE_C_COMPILER NAMES ${TARVO_CROSS_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TARVO_CROSS_TRIPLET}-g++ REQUIRED)

# Libraries are looked for in the target architecture's multiarch folder
# (/usr/lib/<triplet>, by CMAKE_LIBRARY_ARCHITECTURE), headers there and in
# the architecture-free /usr/include, where the compiler looks too.
# pkg-config (which FindCurses asks) reads the target architecture's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${TARVO_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)

# Tests run under qemu's user-mode emulator (scripts/qemu-exec).
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/qemu-exec")
