# Compile options every target of the project links.
add_library(rubro_options INTERFACE)
target_compile_features(rubro_options INTERFACE cxx_std_20)
target_compile_options(rubro_options INTERFACE -Wall -Wextra -Wpedantic)
target_compile_definitions(rubro_options INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
if(RUBRO_SANITIZE)
    target_compile_options(rubro_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(rubro_options INTERFACE -fsanitize=address,undefined)
endif()
# With clang, the sanitized build also carries libFuzzer's coverage, so the fuzz targets (fuzz/)
# link against the very libraries the sanitized tests run.
if(RUBRO_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(RUBRO_FUZZ ON)
    target_compile_options(rubro_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# rubro_library(NAME folder DEPS...): a static library of every .cpp in src/<folder> and its
# subfolders (the data layer keeps each provider in one).
function(rubro_library name folder)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC rubro_options ${ARGN})
endfunction()

# rubro_test(NAME folder DEPS...): one test program of every .cpp in tests/<folder>.
function(rubro_test name folder)
    file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/tests/${folder}/*.h)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PRIVATE rubro_options rubro_testsupport GTest::gtest GTest::gmock ${ARGN})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;RUBRO_BIN_DIR=${CMAKE_BINARY_DIR}/bin;RUBRO_SOURCE_DIR=${PROJECT_SOURCE_DIR};LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp"
        TIMEOUT 600)
endfunction()

# rubro_check_no_widgets(TARGETS...): fails the configuration when any of the targets links
# Qt6::Widgets, directly or through the libraries it links.
function(rubro_check_no_widgets)
    foreach(top ${ARGN})
        set(pending ${top})
        set(seen "")
        while(pending)
            list(POP_FRONT pending t)
            if(t IN_LIST seen OR NOT TARGET ${t})
                continue()
            endif()
            list(APPEND seen ${t})
            if(t STREQUAL "Qt6::Widgets")
                message(FATAL_ERROR "${top} links Qt6::Widgets: widgets belong to src/ventanas only.")
            endif()
            get_target_property(deps ${t} INTERFACE_LINK_LIBRARIES)
            if(deps)
                list(APPEND pending ${deps})
            endif()
        endwhile()
    endforeach()
endfunction()
