# What a user downloads: one folder holding the executable, its two data
# files and a read-me, with the platform's own line ends in the text files.
if(WIN32)
  set(package_system windows)
  set(package_newlines CRLF)
  set(CPACK_GENERATOR ZIP)
  set(package_runs_on "It runs on 64-bit Windows and needs nothing else installed.")
else()
  set(package_system linux)
  set(package_newlines UNIX)
  set(CPACK_GENERATOR TGZ)
  if(STATIC_TOOL)
    set(package_runs_on "It runs on any x86-64 Linux: the executable needs no libraries.")
  else()
    set(package_runs_on "It runs on Linux systems like the one it was built on.")
  endif()
endif()

set(package_text ${PROJECT_BINARY_DIR}/package-text)
# Each package's read-me is for its own system.
configure_file(packaging/README-${package_system}.txt ${package_text}/README.txt
  @ONLY NEWLINE_STYLE ${package_newlines})
configure_file("data/data#1.txt" "${package_text}/data#1.txt"
  @ONLY NEWLINE_STYLE ${package_newlines})

# The package's folder is the tool's folder, with the tool at its top.
install(TARGETS install_tool RUNTIME DESTINATION . COMPONENT package EXCLUDE_FROM_ALL)
# The template's one character is the whole file: it gets no line end.
install(FILES
  "data/help#1.txt"
  "${package_text}/data#1.txt"
  ${package_text}/README.txt
  DESTINATION . COMPONENT package EXCLUDE_FROM_ALL)

# cmake --install puts the same folder whole under the prefix's library
# folder, so that no program named install stands where it would hide the
# system's install(1) on the PATH. A data file that is there already is
# the user's: it is never overwritten.
include(GNUInstallDirs)
set(tool_folder ${CMAKE_INSTALL_LIBDIR}/${PROJECT_NAME})
install(TARGETS install_tool RUNTIME DESTINATION ${tool_folder})
install(FILES ${package_text}/README.txt DESTINATION ${tool_folder})
foreach(data_file "${PROJECT_SOURCE_DIR}/data/help#1.txt" "${package_text}/data#1.txt")
  get_filename_component(data_name "${data_file}" NAME)
  install(CODE "
    set(kept \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${tool_folder}/${data_name}\")
    if(EXISTS \"\${kept}\")
      message(STATUS \"Kept: \${kept}\")
    else()
      file(INSTALL \"${data_file}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${tool_folder}\")
    endif()")
endforeach()

set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${package_system})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};package;/")
include(CPack)

# Both packages from the native build, into packages/.
set(package_dir ${PROJECT_BINARY_DIR}/packages)
if(NOT CMAKE_CROSSCOMPILING)
  set(package_names ${PROJECT_NAME}-${PROJECT_VERSION}-linux.tar.gz)
  set(make_windows_package)
  if(WITH_WINDOWS)
    list(APPEND package_names ${PROJECT_NAME}-${PROJECT_VERSION}-windows.zip)
    set(make_windows_package COMMAND ${CMAKE_CPACK_COMMAND} -B ${package_dir}
      --config ${PROJECT_BINARY_DIR}/windows/CPackConfig.cmake)
  endif()
  add_custom_target(packages
    COMMAND ${CMAKE_CPACK_COMMAND} -B ${package_dir}
      --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake
    ${make_windows_package}
    VERBATIM)
  add_dependencies(packages install_tool)
  if(WITH_WINDOWS)
    add_dependencies(packages install_exe)
  endif()
endif()
