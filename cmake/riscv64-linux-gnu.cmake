# Cross build for 64-bit RISC-V Linux (Debian riscv64) with g++-riscv64-linux-gnu:
#   cmake -S . -B build/riscv64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/riscv64-linux-gnu.cmake
# long double is IEEE binary128, done in software.
set(LEAFSHOW_CROSS_TRIPLE riscv64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(LEAFSHOW_QEMU riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu-cross.cmake)
