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
    target_link_libraries(${target} PRIVATE Sonavex)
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
    add_compile_options(${sonavex_sanitizer_flags} -fno-omit-frame-pointer -g)
    add_link_options(${sonavex_sanitizer_flags})
    add_compile_definitions(SONAVEX_SANITIZER=1)
endif()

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
