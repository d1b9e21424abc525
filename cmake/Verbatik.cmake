# vbk_add_test(NAME <name> SOURCES <files...> [LIBS <libs...>] [ARGS <args...>])
# Each run gets a fresh private HOME, XDG folders and TMPDIR, and Qt's offscreen platform.
function(vbk_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;ARGS;DEPENDS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
  add_test(NAME ${T_NAME}
           COMMAND ${PROJECT_SOURCE_DIR}/cmake/run-isolated.sh $<TARGET_FILE:${T_NAME}> ${T_ARGS})
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT
    "VBK_BUILD_DIR=${CMAKE_BINARY_DIR};VBK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# vbk_register_component(<target> PROGID <id> KIND library|server)
# Writes <ProgID>.component into the build tree's registry and installs it.
function(vbk_register_component target)
  cmake_parse_arguments(R "" "PROGID;KIND" "" ${ARGN})
  set(reg ${VBK_REGISTRY_DIR}/${R_PROGID}.component)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VBK_REGISTRY_DIR}
    COMMAND ${CMAKE_COMMAND} -DOUT=${reg} -DPROGID=${R_PROGID} -DKIND=${R_KIND}
            -DPATH=../$<TARGET_FILE_NAME:${target}> -P ${PROJECT_SOURCE_DIR}/cmake/WriteRegistration.cmake
    VERBATIM)
  install(FILES ${reg} DESTINATION ${VBK_INSTALL_COMPONENT_DIR}/components COMPONENT cli)
endfunction()

# vbk_forbid_qt(<targets...>): stops the configuration when one of them links Qt.
function(vbk_forbid_qt)
  foreach(target ${ARGN})
    get_target_property(libs ${target} LINK_LIBRARIES)
    if(libs MATCHES "Qt")
      message(FATAL_ERROR "${target} must not link Qt")
    endif()
  endforeach()
endfunction()
