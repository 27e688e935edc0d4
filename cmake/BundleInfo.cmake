# Deployment values. This project ships no vendor deployment, so the production endpoints are
# placeholders under the reserved ".invalid" domain and the anonymous key is empty: a build that names
# no deployment has no hosted account.
set(KAVRI_PRODUCTION_API_BASE_URL "https://api.kavri.invalid/api/v1" CACHE STRING "Production API base (HTTPS, path /api/v1)")
set(KAVRI_PRODUCTION_SUPABASE_URL "https://auth.kavri.invalid" CACHE STRING "Production auth-service project address (HTTPS)")
set(KAVRI_PRODUCTION_SUPABASE_ANON_KEY "" CACHE STRING "Production auth-service anonymous key (empty: no hosted account)")
set(KAVRI_PRODUCTION_ACCOUNT_URL "https://api.kavri.invalid/account" CACHE STRING "Production account page (same site as the API base)")
set(KAVRI_RELEASE_FEED_URL "" CACHE STRING "Release feed address for update checks (empty: updates come through the package manager)")
set(KAVRI_BUILD_NUMBER "1" CACHE STRING "Build number (CFBundleVersion)")

# The information table. A configuration key given at configure time (-DKAVRI_API_BASE_URL=...) is
# written as given; one that is not keeps its unsubstituted "$(NAME)" form, which the configuration
# lookup treats as unset.
set(_kavri_info_keys KAVRI_ENV KAVRI_API_BASE_URL KAVRI_SUPABASE_URL KAVRI_SUPABASE_ANON_KEY
    KAVRI_AUTH_REDIRECT_URL KAVRI_ACCOUNT_URL)
set(KAVRI_BUNDLE_INFO_ENTRIES "")
macro(_kavri_info_entry key value)
    string(REPLACE "\\" "\\\\" _v "${value}")
    string(REPLACE "\"" "\\\"" _v "${_v}")
    string(APPEND KAVRI_BUNDLE_INFO_ENTRIES "        {QStringLiteral(\"${key}\"), QStringLiteral(\"${_v}\")},\n")
endmacro()
_kavri_info_entry(CFBundleShortVersionString "${PROJECT_VERSION}")
_kavri_info_entry(CFBundleVersion "${KAVRI_BUILD_NUMBER}")
foreach(_key IN LISTS _kavri_info_keys)
    if(DEFINED ${_key})
        _kavri_info_entry(${_key} "${${_key}}")
    else()
        _kavri_info_entry(${_key} "$(${_key})")
    endif()
endforeach()
