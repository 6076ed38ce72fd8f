# Builds the phone remote page (web/remote/phone) into one HTML file with its script and style
# inlined, and embeds it with .incbin. Needs node and web/node_modules (esbuild).
find_program(ZLM_NODE node REQUIRED)
set(ZLM_PHONE_DIR ${CMAKE_SOURCE_DIR}/web/remote/phone)
set(ZLM_PHONE_HTML ${CMAKE_BINARY_DIR}/remote/phone.html)
set(ZLM_PHONE_S ${CMAKE_BINARY_DIR}/remote/phone_page.S)
file(GLOB ZLM_PHONE_SOURCES CONFIGURE_DEPENDS ${ZLM_PHONE_DIR}/*.ts ${ZLM_PHONE_DIR}/*.html
  ${ZLM_PHONE_DIR}/*.css ${ZLM_PHONE_DIR}/*.mjs)
list(FILTER ZLM_PHONE_SOURCES EXCLUDE REGEX "\\.test\\.ts$")

add_custom_command(
  OUTPUT ${ZLM_PHONE_HTML}
  COMMAND ${ZLM_NODE} ${ZLM_PHONE_DIR}/build.mjs ${ZLM_PHONE_HTML}
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/web
  DEPENDS ${ZLM_PHONE_SOURCES}
  COMMENT "Building the phone remote page"
  VERBATIM)
add_custom_target(phone_page DEPENDS ${ZLM_PHONE_HTML})

configure_file(${CMAKE_SOURCE_DIR}/src/remote/phone_page.S.in ${ZLM_PHONE_S} @ONLY)
set_source_files_properties(${ZLM_PHONE_S} PROPERTIES OBJECT_DEPENDS ${ZLM_PHONE_HTML})
