# Installs the build into a temporary prefix and checks that a Linux desktop finds the program:
#   cmake -DBUILD_DIR=... -DPREFIX=... -DWITH_CLI=0|1 -P check_install.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(command_line)
if(WITH_CLI)
  set(command_line bin/rastek share/man/man1/rastek.1.gz share/bash-completion/completions/rastek
      share/zsh/vendor-completions/_rastek)
endif()
foreach(path
    bin/rastek95
    ${command_line}
    share/applications/rastek95.desktop
    share/man/man1/rastek95.1.gz
    share/icons/hicolor/32x32/apps/rastek95.png
    share/icons/hicolor/64x64/apps/rastek95.png
    share/rastek95/help/topic-1.html
    share/rastek95/help/topic-48.html)
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(READ ${PREFIX}/share/applications/rastek95.desktop entry)
foreach(line "Exec=rastek95" "Icon=rastek95" "Type=Application")
  string(FIND "${entry}" "${line}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks ${line}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
