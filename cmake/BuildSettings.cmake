# Fixed settings of the game, chosen at build time and written into one generated header.
set(SB_DATA_KEY "!%~+qpkvmz3rtyn58&=)" CACHE STRING "RC4 key of the enciphered data files (20 printable characters)")
set(SB_PAYLOAD_KEY "(velmora_quickRound)" CACHE STRING "RC4 key of the game server's request and answer payloads (20 printable characters)")
set(SB_SERVER_URL "http://127.0.0.1:8642/" CACHE STRING "Game server base URL (ends with /); the default is server/gameserver on its default port")
set(SB_NETTIME_URL "http://127.0.0.1:8642/time" CACHE STRING "Network-time URL")
set(SB_PLATFORM_CLASS "org/switchback/game/AppActivity" CACHE STRING "Class of the app's platform side that holds the platform methods")

foreach(_key SB_DATA_KEY SB_PAYLOAD_KEY)
  string(LENGTH "${${_key}}" _len)
  if(NOT _len EQUAL 20)
    message(FATAL_ERROR "${_key} must be 20 characters long, it is ${_len}")
  endif()
  if(NOT "${${_key}}" MATCHES "^[ -~]+$")
    message(FATAL_ERROR "${_key} must hold printable ASCII characters only")
  endif()
endforeach()

# C string literals of the settings (backslashes and quotes escaped).
foreach(_name SB_DATA_KEY SB_PAYLOAD_KEY SB_SERVER_URL SB_NETTIME_URL SB_PLATFORM_CLASS)
  string(REPLACE "\\" "\\\\" _v "${${_name}}")
  string(REPLACE "\"" "\\\"" _v "${_v}")
  set(${_name}_LITERAL "\"${_v}\"")
endforeach()

set(SB_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/BuildSettings.h.in" "${SB_GENERATED_DIR}/BuildSettings.h" @ONLY)
