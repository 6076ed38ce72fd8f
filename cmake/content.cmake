# Builds the enciphered built-in content files (songs, instrumental manifest, Bibles, liturgy
# library) with the content tool into the build folder; the asset table embeds that folder
# under /data-enc/. Nothing enciphered is committed, and a change of the pass phrase setting
# (app-config/settings.json) rebuilds the files.
option(ZLM_BUILD_CONTENT "Generate the enciphered content files at build time" ON)

if(ZLM_BUILD_CONTENT)
  set(ZLM_CONTENT_OUT ${CMAKE_BINARY_DIR}/data-enc)
  set(ZLM_CONTENT_STAMP_FILE ${CMAKE_BINARY_DIR}/data-enc.stamp)
  # Build folders configured before the content was generated still hold the old default.
  if(NOT DEFINED CACHE{ZLM_DATA_DIR} OR "$CACHE{ZLM_DATA_DIR}" STREQUAL "${CMAKE_SOURCE_DIR}/web/data")
    set(ZLM_DATA_DIR ${ZLM_CONTENT_OUT} CACHE PATH "Folder of the enciphered content files (served under /data-enc/)" FORCE)
  endif()

  if("${ZLM_DATA_DIR}" STREQUAL "${ZLM_CONTENT_OUT}")
    find_program(ZLM_NPX npx REQUIRED)
    file(GLOB_RECURSE ZLM_CONTENT_INPUTS CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/tools/content/*
      ${CMAKE_SOURCE_DIR}/web/content/*.ts
      ${CMAKE_SOURCE_DIR}/web/build-plugins/*)
    list(FILTER ZLM_CONTENT_INPUTS EXCLUDE REGEX "\\.test\\.tsx?$")
    add_custom_command(
      OUTPUT ${ZLM_CONTENT_STAMP_FILE}
      COMMAND ${ZLM_NPX} --no-install tsx --import ../tools/content/key-hook.mjs
        ../tools/content/build.ts --out ${ZLM_CONTENT_OUT} --stamp ${ZLM_CONTENT_STAMP_FILE}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/web
      DEPENDS ${ZLM_CONTENT_INPUTS} ${CMAKE_SOURCE_DIR}/app-config/settings.json
      COMMENT "Building the enciphered content files"
      VERBATIM)
    add_custom_target(zlm_content DEPENDS ${ZLM_CONTENT_STAMP_FILE})
    # Read by assets.cmake: the asset table depends on this stamp instead of globbing the folder.
    set(ZLM_CONTENT_STAMP ${ZLM_CONTENT_STAMP_FILE})
  else()
    message(STATUS "Content files taken from ${ZLM_DATA_DIR} (not generated)")
  endif()
endif()
