# Helpers shared by every CMakeLists of the tree.

set(PELLORA_WARNINGS -Wall -Wextra)

# What a test puts before one of the build's programs that it starts itself through a shell:
# the emulator when cross-compiling (CTest runs the test programs through it, but a program
# they start must go through it too: there is no binfmt handler to count on), else nothing.
set(PELLORA_RUN_PREFIX "")
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " PELLORA_RUN_PREFIX)
  string(APPEND PELLORA_RUN_PREFIX " ")
endif()

# A dependency that is missing stops the configure with the Debian package that provides it
# (scripts/install-deps.sh installs every one), instead of leaving a part of the build out.
# FOR names what needs it, e.g. "the window test".
function(pellora_missing what for packages)
  if(for)
    set(what "${what} (needed by ${for})")
  endif()
  list(JOIN packages " " packages)
  message(FATAL_ERROR "Missing: ${what}.\n"
    "Install the Debian package(s): ${packages}\n"
    "  sudo apt-get install ${packages}    (or: bash scripts/install-deps.sh)")
endfunction()

# A program found on the PATH, its path kept in VAR (default PELLORA_<NAME>).
# pellora_require_program(NAME PACKAGE deb [NAMES n1 n2 ...] [VAR var] [FOR what])
function(pellora_require_program name)
  cmake_parse_arguments(ARG "" "VAR;FOR" "PACKAGE;NAMES" ${ARGN})
  if(NOT ARG_VAR)
    string(TOUPPER "PELLORA_${name}" ARG_VAR)
    string(MAKE_C_IDENTIFIER "${ARG_VAR}" ARG_VAR)
  endif()
  if(NOT ARG_NAMES)
    set(ARG_NAMES ${name})
  endif()
  find_program(${ARG_VAR} NAMES ${ARG_NAMES})
  if(NOT ${ARG_VAR})
    pellora_missing("the program ${name}" "${ARG_FOR}" "${ARG_PACKAGE}")
  endif()
endfunction()

# A CMake package: find_package(NAME args...), and when TARGET is given, that imported target.
# pellora_require_package(NAME [find_package args...] PACKAGE deb... [TARGET t] [FOR what])
macro(pellora_require_package name)
  cmake_parse_arguments(PELLORA_REQ "" "TARGET;FOR" "PACKAGE" ${ARGN})
  find_package(${name} ${PELLORA_REQ_UNPARSED_ARGUMENTS} QUIET)
  if(NOT ${name}_FOUND OR (PELLORA_REQ_TARGET AND NOT TARGET ${PELLORA_REQ_TARGET}))
    pellora_missing("${name}" "${PELLORA_REQ_FOR}" "${PELLORA_REQ_PACKAGE}")
  endif()
endmacro()

# pkg-config modules as the imported target PkgConfig::PREFIX.
# pellora_require_modules(PREFIX MODULES m1 m2 ... PACKAGE deb... [FOR what])
macro(pellora_require_modules prefix)
  cmake_parse_arguments(PELLORA_REQ "" "FOR" "MODULES;PACKAGE" ${ARGN})
  pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${PELLORA_REQ_MODULES})
  if(NOT ${prefix}_FOUND)
    list(JOIN PELLORA_REQ_MODULES ", " pellora_req_modules)
    pellora_missing("the pkg-config module(s) ${pellora_req_modules}" "${PELLORA_REQ_FOR}" "${PELLORA_REQ_PACKAGE}")
  endif()
endmacro()

get_filename_component(PELLORA_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# Where the native build and the browser build (emscripten) differ, a source lives in a folder
# named for its build: .../native/ (FreeType, libpng, libcurl, OpenSSL) or .../web/ (the
# browser's fetch, our own MD5, the browser's platform services). This is the one rule that
# picks them, for every library of both builds.
if(EMSCRIPTEN)
  set(PELLORA_OTHER_PLATFORM_SOURCES "/src/(.*/)?native/")
else()
  set(PELLORA_OTHER_PLATFORM_SOURCES "/src/(.*/)?web/")
endif()

# A static library made of every .cpp under the given folders (recursively, re-globbed on build).
# pellora_add_library(NAME DIRS d1 d2 ... [EXCLUDE regex] [LIBS l1 l2 ...])
function(pellora_add_library name)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DIRS;LIBS" ${ARGN})
  set(sources)
  foreach(d ${ARG_DIRS})
    if(NOT IS_ABSOLUTE "${d}")
      set(d ${CMAKE_CURRENT_SOURCE_DIR}/${d})
    endif()
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${d}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  list(FILTER sources EXCLUDE REGEX "${PELLORA_OTHER_PLATFORM_SOURCES}")
  if(NOT sources)
    message(FATAL_ERROR "${name}: no .cpp under ${ARG_DIRS}")
  endif()
  add_library(${name} STATIC ${sources})
  target_compile_options(${name} PRIVATE ${PELLORA_WARNINGS})
  target_include_directories(${name} PUBLIC ${PELLORA_ROOT}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# The engine layer, its GLES2 renderer and the game's rooms, one library per room (see
# CONTRIBUTING.md), for the native build (src/CMakeLists.txt) and the browser build
# (apps/web/CMakeLists.txt) alike. The caller provides the outside targets: LibXml2::LibXml2,
# PNG::PNG, Freetype::Freetype, Threads::Threads, msgpackc-cxx, OpenSSL::Crypto, CURL::libcurl
# and PkgConfig::GLESV2 (the browser build's stand for what emscripten brings itself).
# The rooms, one way: engine <- platform seams <- storage <- ranking client and trophy data <-
# screens <- app. The screens are play/, menu/ and the files of ranking/ and trophy/ named
# *Scene. Platform services (src/platform/<platform>/) are installed at run time by the front
# ends, never chosen at link time, so none of them is in a room.
function(pellora_add_rooms)
  set(src ${PELLORA_ROOT}/src)
  set(engine_libs LibXml2::LibXml2 Threads::Threads PNG::PNG Freetype::Freetype)
  # The fast PNG reader where libdeflate is there (the native builds); libpng reads every file alike.
  if(TARGET PkgConfig::DEFLATE)
    list(APPEND engine_libs PkgConfig::DEFLATE)
  endif()
  pellora_add_library(engine DIRS ${src}/engine EXCLUDE "/engine/(sdl|gles)/" LIBS ${engine_libs})
  if(TARGET PkgConfig::DEFLATE)
    target_compile_definitions(engine PRIVATE PELLORA_HAVE_LIBDEFLATE)
  endif()
  if(TARGET PkgConfig::GLESV2)
    pellora_add_library(engine_gles DIRS ${src}/engine/gles EXCLUDE "/engine/gles/headless/" LIBS engine PkgConfig::GLESV2)
  endif()
  # The round log's format (replay/RoundLog.*) depends on nothing: every room and the server may use it.
  pellora_add_library(pellora_roundlog DIRS ${src}/replay EXCLUDE "/replay/Replay\\.cpp$")
  pellora_add_library(pellora_platform DIRS ${src}/platform EXCLUDE "/platform/(android|desktop|web)/" LIBS engine)
  pellora_add_library(pellora_storage DIRS ${src}/storage LIBS pellora_platform msgpackc-cxx OpenSSL::Crypto)
  pellora_add_library(pellora_ranking DIRS ${src}/ranking EXCLUDE "Scene\\.cpp$"
    LIBS pellora_storage pellora_roundlog CURL::libcurl LibXml2::LibXml2 OpenSSL::Crypto)
  pellora_add_library(pellora_trophy DIRS ${src}/trophy EXCLUDE "Scene\\.cpp$" LIBS pellora_storage)
  pellora_add_library(pellora_screens DIRS ${src}/play ${src}/menu LIBS pellora_ranking pellora_trophy pellora_roundlog)
  file(GLOB room_screens CONFIGURE_DEPENDS ${src}/ranking/*Scene.cpp ${src}/trophy/*Scene.cpp)
  target_sources(pellora_screens PRIVATE ${room_screens})
  pellora_add_library(pellora_app DIRS ${src}/app LIBS pellora_screens)
  # The replay of a round log through the play layer, headless (the server links it alone).
  pellora_add_library(pellora_replay DIRS ${src}/replay EXCLUDE "/replay/RoundLog\\.cpp$" LIBS pellora_screens pellora_roundlog)
  # The whole game, for the programs, the JNI library, the page and the tests.
  add_library(pellora_core INTERFACE)
  target_link_libraries(pellora_core INTERFACE pellora_app)
endfunction()

# A GoogleTest executable registered with CTest.
# pellora_add_test(NAME SOURCES s1 s2 ... [LIBS l1 l2 ...])
function(pellora_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${PELLORA_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    # NOTE: one ENVIRONMENT entry per property: a ";" list inside it would be split by the discovery.
    PROPERTIES ENVIRONMENT "PELLORA_ASSETS=${CMAKE_BINARY_DIR}/bin/assets"
    ENVIRONMENT_MODIFICATION "PELLORA_SOURCE_DIR=set:${PROJECT_SOURCE_DIR}")
endfunction()

# A Google Benchmark executable (built, never run as a test).
function(pellora_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${PELLORA_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
