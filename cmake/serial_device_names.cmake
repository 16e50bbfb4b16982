# Where the Linux system looks for COMn, as the build gives it: the device
# prefix (COMn is PREFIX followed by n-1) and the folder of comN links, both
# checked, then written into the generated header serial_device_names.h.
#
# Included by CMakeLists.txt; also runs alone, which is how the tests check
# it without configuring a whole build:
#   cmake -DPREFIX=... -DFOLDER=... -DOUTPUT=.../serial_device_names.h -P cmake/serial_device_names.cmake

# A path the system is built with: absolute, and nothing in it that could
# end or change the C string it becomes.
function(check_device_path what path)
  if(NOT path MATCHES "^/" OR path MATCHES "[\"\\;\n\r\t]")
    message(FATAL_ERROR "${what} must be an absolute path without quotes, backslashes, semicolons or "
                        "control characters, not \"${path}\"")
  endif()
endfunction()

set(SERIAL_DEVICE_NAMES_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/../platform/linux/config/serial_device_names.h.in)

function(write_serial_device_names prefix com_link_folder output)
  check_device_path(SERIAL_DEVICE_PREFIX "${prefix}")
  check_device_path(COM_LINK_FOLDER "${com_link_folder}")
  set(LAYER_SERIAL_DEVICE_PREFIX "${prefix}")
  set(LAYER_COM_LINK_FOLDER "${com_link_folder}")
  configure_file(${SERIAL_DEVICE_NAMES_TEMPLATE} ${output} @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  write_serial_device_names("${PREFIX}" "${FOLDER}" "${OUTPUT}")
endif()
