# Cross build for 32-bit x86 Linux (Debian i386) with g++-i686-linux-gnu:
#   cmake -S . -B build/i386 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake
# Debian's i386 baseline has no SSE2, so all arithmetic is the x87's: float
# and double expressions are evaluated in extended precision (FLT_EVAL_METHOD 2).
set(LEAFSHOW_CROSS_TRIPLE i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
