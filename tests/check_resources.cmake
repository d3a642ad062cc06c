# The executable's resources are exactly its icon: one icon image and the
# group that names it, the image holding the bytes of the .ico file's one
# image.
execute_process(COMMAND ${WRESTOOL} -l ${EXE}
  OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "wrestool cannot list ${EXE}")
endif()
string(REGEX REPLACE " offset=0x[0-9a-f]+ size=[0-9]+" "" listing "${listing}")
set(expected "--type=3 --name=1 --language=1033 [type=icon]
--type=14 --name=1 --language=1033 [type=group_icon]
")
if(NOT listing STREQUAL expected)
  message(FATAL_ERROR "resources of ${EXE}:\n${listing}expected:\n${expected}")
endif()

# The .ico file: a 6-byte header and one 16-byte entry, then the image.
set(image ${CMAKE_CURRENT_BINARY_DIR}/icon-image.bin)
execute_process(COMMAND ${WRESTOOL} -x --type=3 --raw ${EXE}
  OUTPUT_FILE ${image} RESULT_VARIABLE failed)
file(READ ${image} built HEX)
file(READ ${ICON} source HEX OFFSET 22)
if(failed OR NOT built STREQUAL source)
  message(FATAL_ERROR "the icon in ${EXE} is not ${ICON}")
endif()
message(STATUS "resources: the icon alone")
