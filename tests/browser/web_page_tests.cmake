# The web page's tests. One fixture builds the WebAssembly and the static site once for all of
# them (scripts/build-web.sh, into this build tree); each test file starts its own server and
# browser.
# The sanitizer builds leave them out (the WebAssembly is built by emscripten, uninstrumented),
# and so do the cross builds (the page is the same on every processor that builds it).
if(SHOW_SANITIZE OR CMAKE_CROSSCOMPILING)
  return()
endif()

set(SHOW_WEB_BUILD ${PROJECT_BINARY_DIR}/web-wasm)
set(SHOW_WEB_SITE ${PROJECT_BINARY_DIR}/web-site)

add_test(NAME web_site_build
  COMMAND ${CMAKE_COMMAND} -E env SHOW_WEB_BUILD=${SHOW_WEB_BUILD} SHOW_DATA=$<TARGET_FILE:show-data>
    SHOW_PROGRAM=$<TARGET_FILE:show>
    ${PROJECT_SOURCE_DIR}/scripts/build-web.sh ${SHOW_WEB_SITE})
set_tests_properties(web_site_build PROPERTIES FIXTURES_SETUP web_site TIMEOUT 900 LABELS web)

foreach(name web_pictures web_play web_files web_golden web_seek web_captions web_controls web_layout
    web_params web_app web_a11y web_previews web_pacing web_viewer web_looks)
  add_test(NAME ${name} COMMAND node ${CMAKE_CURRENT_SOURCE_DIR}/${name}_test.mjs
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED web_site TIMEOUT 600 LABELS "web;browser"
    ENVIRONMENT "SHOW_WEB_SITE=${SHOW_WEB_SITE};SHOW_WEB_BUILD=${SHOW_WEB_BUILD};SHOW_BINARY_DIR=${PROJECT_BINARY_DIR};SHOW_SOURCE_DIR=${PROJECT_SOURCE_DIR};TMPDIR=${SHOW_TEST_TMPDIR}")
endforeach()
# The whole show, and a browser playing in real time: not two of them at once on a small machine.
set_tests_properties(web_golden web_play web_controls PROPERTIES PROCESSORS 2)

# The page's captions held to the show's rule, in node.
add_test(NAME web_caption_rule COMMAND node ${CMAKE_CURRENT_SOURCE_DIR}/caption_rule_test.mjs
  $<TARGET_FILE:caption-layout-print> WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(web_caption_rule PROPERTIES LABELS web)

# The page's sound queue alone, in node.
add_test(NAME web_sound_queue COMMAND node ${CMAKE_CURRENT_SOURCE_DIR}/sound_queue_test.mjs
  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
set_tests_properties(web_sound_queue PROPERTIES LABELS web)

# The same offline digests built natively, to time the two builds side by side.
add_executable(show-digests ${PROJECT_SOURCE_DIR}/web/offline_digests.cpp)
target_link_libraries(show-digests PRIVATE show_export)

# The page in each engine, one driver for all (engines.mjs): a test skips where its engine or
# driver is not installed.
foreach(engine chromium firefox webkit)
  add_test(NAME web_engine_${engine} COMMAND node ${CMAKE_CURRENT_SOURCE_DIR}/web_engine_test.mjs ${engine}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(web_engine_${engine} PROPERTIES FIXTURES_REQUIRED web_site TIMEOUT 300
    SKIP_RETURN_CODE 77 PROCESSORS 2 LABELS "web;browser;${engine}"
    ENVIRONMENT "SHOW_WEB_SITE=${SHOW_WEB_SITE};SHOW_WEB_BUILD=${SHOW_WEB_BUILD};SHOW_BINARY_DIR=${PROJECT_BINARY_DIR};SHOW_SOURCE_DIR=${PROJECT_SOURCE_DIR};TMPDIR=${SHOW_TEST_TMPDIR}")
endforeach()
