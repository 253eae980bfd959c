# The browser build of `vigil`: vigil.js and vigil.wasm, with the assets and the interface
# font packed into vigil.data at the paths the game reads them from. web/index.html is the
# page around them (scripts/build_web copies it beside them).
if(NOT VIGIL_WEB_OUT)
  set(VIGIL_WEB_OUT ${CMAKE_BINARY_DIR}/web)
endif()
set(VIGIL_WEB_FONT /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
target_sources(vigil_app_lib PRIVATE ${PROJECT_SOURCE_DIR}/src/app/web_page.cpp)
set_target_properties(vigil PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VIGIL_WEB_OUT} SUFFIX ".js")
target_link_options(vigil PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  # The game's loop stays a loop: it yields to the browser once per picture.
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=262144
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728 -sTOTAL_STACK=5242880
  -sEXIT_RUNTIME=1 -sENVIRONMENT=web -sFORCE_FILESYSTEM=1
  "-sEXPORTED_RUNTIME_METHODS=['ENV','FS','addRunDependency','removeRunDependency','ccall','cwrap']"
  "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/assets@/assets"
  "SHELL:--preload-file ${VIGIL_WEB_FONT}@${VIGIL_WEB_FONT}")
set_property(TARGET vigil APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/web/web.cmake)
