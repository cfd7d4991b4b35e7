# The cross build for Windows (cmake/mingw-w64-x86_64.cmake): the programs,
# their tests under Wine and the ZIP package. Included by CMakeLists.txt in
# place of the POSIX build's tests, tools and Debian package.

# The tests, with GoogleTest built from the sources Debian's libgtest-dev
# ships, for the same target.
include(CTest)
if(BUILD_TESTING)
  set(TAVRIN_GTEST_SOURCES /usr/src/googletest CACHE PATH "GoogleTest's sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TAVRIN_GTEST_SOURCES} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_subdirectory(tests/windows)
endif()

# Every file the runtime opens in binary mode too (MinGW's binmode.o); the
# program's own files and the standard streams are binary already.
foreach(program tavrin tavrin-batch)
  target_link_options(${program} PRIVATE ${CMAKE_FIND_ROOT_PATH}/lib/binmode.o)
endforeach()
