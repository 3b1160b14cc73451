# Builds the whole program for another Debian architecture, against that
# architecture's own libraries installed beside the host's (multiarch):
#   cmake ... -DCMAKE_TOOLCHAIN_FILE=packaging/cross-linux.cmake -DLEAFSHOW_TARGET=arm-linux-gnueabihf
# LEAFSHOW_TARGET is the GNU triple of Debian's cross compiler (g++-TRIPLE),
# a row of the table of targets (cmake/targets.txt), which gives the rest.
# Unlike cmake/*-linux-*.cmake, which build the portable part statically,
# this links dynamically. The build's own programs (the completions, the
# option docs, the icon) are built for this machine: no emulator is named,
# so one built for the target by mistake fails the build.
if(NOT LEAFSHOW_TARGET)
  message(FATAL_ERROR "Set LEAFSHOW_TARGET to the GNU triple, e.g. -DLEAFSHOW_TARGET=aarch64-linux-gnu")
endif()
# try_compile() reads this file again in a project of its own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LEAFSHOW_TARGET)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/targets.cmake)
leafshow_read_target(${LEAFSHOW_TARGET})

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${leafshow_target_processor})
set(CMAKE_C_COMPILER ${LEAFSHOW_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${LEAFSHOW_TARGET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${leafshow_target_multiarch})

# The target's libraries and CMake packages are those under /usr/lib/MULTIARCH;
# nothing from the host's own folder may be found in their place.
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_IGNORE_PATH /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${leafshow_target_multiarch}/pkgconfig:/usr/share/pkgconfig)
