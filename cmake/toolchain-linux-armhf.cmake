# 32-bit ARM Linux, hard float (Debian armhf: ARMv7-A and later, so not the
# ARMv6 Pis; see docs/station.md), with Debian's g++-arm-linux-gnueabihf.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(TARVO_CROSS_TRIPLET arm-linux-gnueabihf)
set(TARVO_DEB_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-cross.cmake)
