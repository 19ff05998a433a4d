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
