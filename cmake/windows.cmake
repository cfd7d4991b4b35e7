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

# The ZIP for Windows users: both programs, the README, the licence and the
# manual pages as text (UTF-8, CR LF), all in one folder; `cpack` in the
# build directory gives tavrin-<version>-win64.zip.
find_program(TAVRIN_GROFF groff REQUIRED)
set(TAVRIN_MANUAL_TEXTS)
foreach(page tavrin tavrin-batch de/tavrin de/tavrin-batch)
  string(REPLACE "/" "-" text_name "${page}")
  set(text ${CMAKE_BINARY_DIR}/manual/${text_name}.txt)
  add_custom_command(
    OUTPUT ${text}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/manual
    COMMAND sh -c "${TAVRIN_GROFF} -t -man -Tutf8 -P-cbou \"$1\" | sed 's/$/\\r/' > \"$2\""
            sh ${PROJECT_SOURCE_DIR}/man/${page}.1 ${text}
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1
    VERBATIM)
  list(APPEND TAVRIN_MANUAL_TEXTS ${text})
endforeach()
add_custom_target(manual_texts ALL DEPENDS ${TAVRIN_MANUAL_TEXTS})

install(TARGETS tavrin tavrin-batch RUNTIME DESTINATION .)
install(FILES README.md LICENSE DESTINATION .)
install(FILES ${TAVRIN_MANUAL_TEXTS} DESTINATION manual)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tavrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
