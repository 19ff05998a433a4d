# Build settings shared by every target of the project.

# The link bar opens these in the default browser. On Linux JUCE hands the URL to a shell command
# inside double quotes, so only plain http(s) URLs are accepted: no quotes, '$', backticks,
# backslashes or white space.
function(sonavex_check_link_url name value)
    if(NOT value MATCHES "^https?://[^\"'`$\\\\ \t\r\n]+$")
        message(FATAL_ERROR "${name} must be an http(s) URL without quotes, '$', backticks, backslashes or white space: '${value}'")
    endif()
endfunction()

foreach(setting SONAVEX_LINK_WEBSITE SONAVEX_LINK_SOCIAL SONAVEX_LINK_PROFILE SONAVEX_LINK_CODE
                SONAVEX_MAKER_WEBSITE SONAVEX_LV2_URI)
    sonavex_check_link_url(${setting} "${${setting}}")
endforeach()

if(NOT SONAVEX_MAKER_DOMAIN_WORD MATCHES "^[a-z0-9-]+$")
    message(FATAL_ERROR "SONAVEX_MAKER_DOMAIN_WORD must be lower-case letters, digits or '-'")
endif()

string(REGEX REPLACE "^https?://(www\\.)?([^/]+).*$" "\\2" SONAVEX_MAKER_SITE_DOMAIN "${SONAVEX_MAKER_WEBSITE}")

set(SONAVEX_ENDPOINT_DEFINITIONS
    SONAVEX_LINK_WEBSITE="${SONAVEX_LINK_WEBSITE}"
    SONAVEX_LINK_SOCIAL="${SONAVEX_LINK_SOCIAL}"
    SONAVEX_LINK_PROFILE="${SONAVEX_LINK_PROFILE}"
    SONAVEX_LINK_CODE="${SONAVEX_LINK_CODE}"
    SONAVEX_MAKER_SITE_DOMAIN="${SONAVEX_MAKER_SITE_DOMAIN}"
    SONAVEX_AAX_EFFECT_ID="com.${SONAVEX_MAKER_DOMAIN_WORD}.sonavex")

# Lets a target (a test, a benchmark, the AAX module) use the system's code as the plug-in
# formats do: it links the shared-code library and sees the same headers and settings.
function(sonavex_use_shared_code target)
    target_link_libraries(${target} PRIVATE Sonavex SonavexJuceHeaders)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Sonavex,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Sonavex,COMPILE_DEFINITIONS>)
endfunction()

# Sanitizer builds (scripts/sanitize.sh): SONAVEX_SANITIZER=thread, or address for AddressSanitizer
# with UndefinedBehaviorSanitizer. Every target of the tree is instrumented; the tests see
# SONAVEX_SANITIZER=1 and skip what cannot run beside a sanitizer's own allocator.
set(SONAVEX_SANITIZER "" CACHE STRING "Sanitizer build: thread, address (with undefined), or empty")
if(SONAVEX_SANITIZER STREQUAL "thread")
    set(sonavex_sanitizer_flags -fsanitize=thread)
elseif(SONAVEX_SANITIZER STREQUAL "address")
    # Two checks stay recoverable, so that scripts/sanitizers/ubsan.supp can name the JUCE sources
    # that fail them; with halt_on_error every other report still ends the process.
    set(sonavex_sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined
                                -fsanitize-recover=function,shift-base)
elseif(NOT SONAVEX_SANITIZER STREQUAL "")
    message(FATAL_ERROR "SONAVEX_SANITIZER must be thread, address or empty: '${SONAVEX_SANITIZER}'")
endif()
if(sonavex_sanitizer_flags)
    # The debug information names files relative to the source tree (AddressSanitizer still writes
    # each object's own path into it), so an object that ccache shares between checkouts names none.
    add_compile_options(${sonavex_sanitizer_flags} -fno-omit-frame-pointer -g
                        "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")
    add_link_options(${sonavex_sanitizer_flags})
    add_compile_definitions(SONAVEX_SANITIZER=1)
endif()

# Debug information and assertion messages name our files relative to the source tree, as
# Debian's own builds do: no binary carries the path of the tree it was built in.
add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>)
cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${PROJECT_BINARY_DIR}" sonavex_binary_in_source)
if(NOT sonavex_binary_in_source)
    add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=.>)
endif()

# JUCE's Debug builds print its version on stderr when they start (and when a host loads the
# plug-in); the tools' stderr holds only their own messages.
add_compile_definitions($<$<CONFIG:Debug>:JUCE_DISABLE_JUCE_VERSION_PRINTING=1>)

# The plug-in modules get their sanitizer runtime from the executable that loads them: JUCE's
# -Wl,--no-undefined on the module targets would refuse the runtime's symbols as undefined.
function(sonavex_allow_sanitizer_runtime_symbols)
    if(NOT sonavex_sanitizer_flags)
        return()
    endif()
    foreach(target ${ARGN})
        if(TARGET ${target})
            get_target_property(options ${target} LINK_OPTIONS)
            if(options)
                list(REMOVE_ITEM options "-Wl,--no-undefined")
                set_target_properties(${target} PROPERTIES LINK_OPTIONS "${options}")
            endif()
        endif()
    endforeach()
endfunction()

# ---------------------------------------------------------------------------------------------
# Warnings. Our code builds with JUCE's recommended warning flags, and a build shows only the
# warnings of our code: JUCE's headers are included as system headers, and JUCE's module sources
# that are compiled inside our targets (juce_core.cpp, the plug-in wrappers, ...) build with
# their warnings off. Call sonavex_keep_juce_warnings_out() once, after every target exists.

# JUCE's module targets: Debian's JUCE defines them as plain interface libraries, so their
# include directories would otherwise reach our compile lines with -I.
function(sonavex_juce_module_targets result)
    file(GLOB module_dirs LIST_DIRECTORIES true ${JUCE_MODULES_DIR}/juce_*)
    set(targets juce_vst3_headers juce_lilv_headers juce_ara_headers)
    foreach(dir IN LISTS module_dirs)
        get_filename_component(name ${dir} NAME)
        list(APPEND targets ${name})
    endforeach()
    set(found)
    foreach(target IN LISTS targets)
        if(TARGET ${target})
            list(APPEND found ${target})
        endif()
    endforeach()
    set(${result} ${found} PARENT_SCOPE)
endfunction()

# Every directory of the project, for source-file properties (they are set per directory).
function(sonavex_project_directories dir result)
    set(dirs ${dir})
    get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(child IN LISTS children)
        sonavex_project_directories(${child} child_dirs)
        list(APPEND dirs ${child_dirs})
    endforeach()
    set(${result} ${dirs} PARENT_SCOPE)
endfunction()

function(sonavex_keep_juce_warnings_out)
    # Consumers of the module targets get JUCE's include directories as system directories.
    # Targets that see them through sonavex_use_shared_code() get them from SonavexJuceHeaders.
    sonavex_juce_module_targets(juce_targets)
    set(juce_include_dirs)
    foreach(target IN LISTS juce_targets)
        get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
        if(dirs)
            set_property(TARGET ${target} APPEND PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${dirs})
            list(APPEND juce_include_dirs ${dirs})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES juce_include_dirs)
    set_property(TARGET SonavexJuceHeaders PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${juce_include_dirs})

    # Every target of ours takes its warning flags from JUCE's recommended set.
    if(SONAVEX_WARNINGS_AS_ERRORS)
        set_property(TARGET juce_recommended_warning_flags APPEND PROPERTY INTERFACE_COMPILE_OPTIONS -Werror)
    endif()

    # JUCE's module sources, compiled as part of our targets, are JUCE's code; so are the SDK
    # sources bundled with JUCE that a target lists itself (the VST3 interfaces' IIDs).
    file(GLOB juce_sources ${JUCE_MODULES_DIR}/*/*.cpp ${JUCE_MODULES_DIR}/*/*.mm
                           ${JUCE_MODULES_DIR}/juce_audio_plugin_client/*/*.cpp)
    sonavex_project_directories(${PROJECT_SOURCE_DIR} dirs)
    # Appended, not set: some of these sources carry options of their own (the VST3 client's
    # force-included factory rename, the fuzz tree's uninstrumented modules).
    set_property(SOURCE ${juce_sources} DIRECTORY ${dirs} APPEND PROPERTY COMPILE_OPTIONS -w)
    foreach(dir IN LISTS dirs)
        get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
                continue()
            endif()
            get_target_property(sources ${target} SOURCES)
            list(FILTER sources INCLUDE REGEX "^${JUCE_MODULES_DIR}/")
            if(sources)
                set_property(SOURCE ${sources} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -w)
            endif()
        endforeach()
    endforeach()
endfunction()

# Filled by sonavex_keep_juce_warnings_out() with JUCE's include directories, marked SYSTEM.
add_library(SonavexJuceHeaders INTERFACE)

# Our targets that use neither the shared code nor JUCE's modules (hosts and tests of the built
# deliverables) compile with the same warnings as the rest of our code.
function(sonavex_use_warning_flags target)
    target_link_libraries(${target} PRIVATE juce::juce_recommended_warning_flags)
endfunction()
