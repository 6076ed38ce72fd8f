# Builds the web app with Vite into the build folder. Re-runs when any web source changes.
set(ZLM_WEB_DIR ${CMAKE_SOURCE_DIR}/web)
set(ZLM_WEB_OUT ${CMAKE_BINARY_DIR}/web-dist)
set(ZLM_WEB_STAMP ${CMAKE_BINARY_DIR}/web-dist.stamp)

if(ZLM_BUILD_WEB)
  file(GLOB_RECURSE ZLM_WEB_SOURCES CONFIGURE_DEPENDS
    ${ZLM_WEB_DIR}/*.ts ${ZLM_WEB_DIR}/*.tsx ${ZLM_WEB_DIR}/*.css ${ZLM_WEB_DIR}/*.html
    ${ZLM_WEB_DIR}/*.json ${ZLM_WEB_DIR}/public/*)
  list(FILTER ZLM_WEB_SOURCES EXCLUDE REGEX "/web/(node_modules|dist|tests)/")
  list(FILTER ZLM_WEB_SOURCES EXCLUDE REGEX "\\.test\\.tsx?$")
  file(GLOB_RECURSE ZLM_APP_CONFIG_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app-config/*)
  add_custom_command(
    OUTPUT ${ZLM_WEB_STAMP}
    COMMAND ${CMAKE_COMMAND} -E env ZLM_WEB_OUT=${ZLM_WEB_OUT} npm run --silent build
    COMMAND ${CMAKE_COMMAND} -E touch ${ZLM_WEB_STAMP}
    WORKING_DIRECTORY ${ZLM_WEB_DIR}
    DEPENDS ${ZLM_WEB_SOURCES} ${ZLM_APP_CONFIG_FILES}
    COMMENT "Building the web app"
    USES_TERMINAL VERBATIM)
  add_custom_target(web_app DEPENDS ${ZLM_WEB_STAMP})
else()
  # Host-only builds (the sanitizer presets): the asset table is made without the web app.
  set(ZLM_WEB_STAMP "")
  add_custom_target(web_app)
endif()
