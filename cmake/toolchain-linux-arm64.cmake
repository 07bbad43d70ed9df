# 64-bit ARM Linux (Debian arm64; Raspberry Pi OS 64-bit on a Pi 3, 4, 5 or
# Zero 2 W), with Debian's g++-aarch64-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TARVO_CROSS_TRIPLET aarch64-linux-gnu)
set(TARVO_DEB_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-cross.cmake)
