# Installation as Debian wants it, and as any other system takes it: stripped
# programs in bin/, manual pages compressed with gzip -9n, the copyright and
# the changelog in the package's doc directory. One more program with its
# manual page is one tavrin_install_program and one tavrin_install_manual.
include(GNUInstallDirs)
find_program(TAVRIN_GZIP gzip REQUIRED)

# Installs <source> compressed as <directory>/<name>.gz (directory relative
# to the install prefix), without the source's name and time in the header so
# that every build gives the same bytes, and lists it in the install manifest.
function(tavrin_install_compressed source directory name)
  install(CODE "
    set(gz \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${directory}/${name}.gz\")
    message(STATUS \"Installing: \${gz}\")
    get_filename_component(dir \"\${gz}\" DIRECTORY)
    file(MAKE_DIRECTORY \"\${dir}\")
    execute_process(COMMAND \"${TAVRIN_GZIP}\" -9n -c \"${source}\" OUTPUT_FILE \"\${gz}\"
                    COMMAND_ERROR_IS_FATAL ANY)
    file(CHMOD \"\${gz}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${gz}\")
  ")
endfunction()

# A program: into bin/, stripped there of its symbols and debugging
# information by a plain `cmake --install` too.
function(tavrin_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(NOT CMAKE_STRIP)
    message(FATAL_ERROR "no strip program found to install ${target} stripped")
  endif()
  install(CODE "
    execute_process(
      COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note
              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\"
      COMMAND_ERROR_IS_FATAL ANY)
  ")
endfunction()

# A manual page such as man/tavrin.1: into the section its extension names,
# compressed. With a language (de for man/de/tavrin.1), into that language's
# directory of the manual, where `man -L de` finds it.
function(tavrin_install_manual page)
  get_filename_component(name ${page} NAME)
  get_filename_component(extension ${page} LAST_EXT)
  string(SUBSTRING ${extension} 1 -1 section)
  set(directory ${CMAKE_INSTALL_MANDIR})
  if(ARGC GREATER 1)
    set(directory ${directory}/${ARGV1})
  endif()
  tavrin_install_compressed(${CMAKE_CURRENT_SOURCE_DIR}/${page} ${directory}/man${section} ${name})
endfunction()

# The package's copyright (plain, as Debian wants it) and changelog.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
tavrin_install_compressed(${CMAKE_CURRENT_LIST_DIR}/changelog ${CMAKE_INSTALL_DOCDIR} changelog)
