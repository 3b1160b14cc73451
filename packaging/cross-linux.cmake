# Builds the whole program for another Debian architecture, against that
# architecture's own libraries installed beside the host's (multiarch):
#   cmake ... -DCMAKE_TOOLCHAIN_FILE=packaging/cross-linux.cmake -DLEAFSHOW_TARGET=arm-linux-gnueabihf
# LEAFSHOW_TARGET is the GNU triple of Debian's cross compiler (g++-TRIPLE);
# LEAFSHOW_MULTIARCH, the folder of the libraries under /usr/lib, is the same
# triple but for i386 (i386-linux-gnu). Unlike cmake/*-linux-*.cmake, which
# build the portable part statically, this links dynamically, so the
# program's build-time helpers run under qemu-user with the target's
# libraries from / (qemu-CPU -L /).
if(NOT LEAFSHOW_TARGET)
  message(FATAL_ERROR "Set LEAFSHOW_TARGET to the GNU triple, e.g. -DLEAFSHOW_TARGET=aarch64-linux-gnu")
endif()
# try_compile() reads this file again in a project of its own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LEAFSHOW_TARGET LEAFSHOW_MULTIARCH)

string(REGEX MATCH "^[^-]+" leafshow_target_cpu "${LEAFSHOW_TARGET}")
if(NOT LEAFSHOW_MULTIARCH)
  if(leafshow_target_cpu MATCHES "^i[3-6]86$")
    set(LEAFSHOW_MULTIARCH i386-linux-gnu)
  else()
    set(LEAFSHOW_MULTIARCH ${LEAFSHOW_TARGET})
  endif()
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${leafshow_target_cpu})
set(CMAKE_C_COMPILER ${LEAFSHOW_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${LEAFSHOW_TARGET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${LEAFSHOW_MULTIARCH})

# The target's libraries and CMake packages are those under /usr/lib/MULTIARCH;
# nothing from the host's own folder may be found in their place.
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_IGNORE_PATH /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${LEAFSHOW_MULTIARCH}/pkgconfig:/usr/share/pkgconfig)

if(leafshow_target_cpu MATCHES "^i[3-6]86$")
  set(leafshow_qemu_cpu i386)
elseif(leafshow_target_cpu STREQUAL "arm")
  set(leafshow_qemu_cpu arm)
else()
  set(leafshow_qemu_cpu ${leafshow_target_cpu})
endif()
find_program(LEAFSHOW_QEMU qemu-${leafshow_qemu_cpu})
if(NOT LEAFSHOW_QEMU)
  message(FATAL_ERROR "qemu-${leafshow_qemu_cpu} not found: install qemu-user, which runs the build's helpers "
                      "(the completions, the icon) built for ${LEAFSHOW_TARGET}")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${LEAFSHOW_QEMU} -L /)
