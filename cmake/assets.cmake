# Turns the web build, web/public (copied in by Vite) and the enciphered data files into the
# host's asset table: one assembler file with .incbin entries and a sorted index.
set(ZLM_DATA_DIR ${CMAKE_SOURCE_DIR}/web/data CACHE PATH "Folder of the enciphered content files (served under /data-enc/)")
set(ZLM_ASSETS_S ${ZLM_GENERATED_DIR}/assets.S)
set(ZLM_ASSETS_INDEX ${ZLM_GENERATED_DIR}/assets_index.cpp)
if(NOT ZLM_CONTENT_STAMP) # generated content (cmake/content.cmake) is tracked by its stamp
  file(GLOB_RECURSE ZLM_DATA_FILES CONFIGURE_DEPENDS ${ZLM_DATA_DIR}/*)
endif()

add_custom_command(
  OUTPUT ${ZLM_ASSETS_S} ${ZLM_ASSETS_INDEX}
  COMMAND ${CMAKE_COMMAND}
    -DWEB_OUT=${ZLM_WEB_OUT} -DDATA_DIR=${ZLM_DATA_DIR}
    -DOUT_S=${ZLM_ASSETS_S} -DOUT_INDEX=${ZLM_ASSETS_INDEX}
    -P ${CMAKE_SOURCE_DIR}/cmake/gen_assets.cmake
  DEPENDS ${ZLM_WEB_STAMP} ${ZLM_DATA_FILES} ${ZLM_CONTENT_STAMP} ${CMAKE_SOURCE_DIR}/cmake/gen_assets.cmake
  COMMENT "Generating the asset table"
  VERBATIM)
add_custom_target(asset_table DEPENDS ${ZLM_ASSETS_S} ${ZLM_ASSETS_INDEX})
add_dependencies(asset_table web_app)
if(TARGET zlm_content)
  add_dependencies(asset_table zlm_content)
endif()
