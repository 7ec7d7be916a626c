# The built-in license documents, compiled at build time into constant tables
# (analysis/license_documents.h) so that the program never parses JSON.
#
# - The SPDX License List 3.28.0 (json/licenses.json) is not part of the
#   source tree. It is taken from TVQ_SPDX_LICENSE_LIST (by default
#   ../shared/data/spdx/licenses-3.28.0.json beside the checkout). When that
#   file is absent, it is downloaded once into the build tree. Either way its
#   SHA-256 must be the published one; anything else stops the configure step
#   with one message that says what is needed and where it was looked for.
# - The legacy names document is committed: src/analysis/data/legacy-license-names.json.
#
# A broken document fails the build with a message from the generator.
# Included from src/analysis/CMakeLists.txt after tvq_analysis is defined.

get_filename_component(_tvq_spdx_default "${PROJECT_SOURCE_DIR}/../shared/data/spdx/licenses-3.28.0.json" ABSOLUTE)
set(TVQ_SPDX_LICENSE_LIST "${_tvq_spdx_default}"
    CACHE FILEPATH "SPDX License List 3.28.0 json/licenses.json (downloaded into the build tree when absent)")

set(_tvq_spdx_sha256 "f728c534d8bd1044fc515a2ddb2292be99559021d830bfa3281be0bcd36302ee")
set(_tvq_spdx_url "https://raw.githubusercontent.com/spdx/license-list-data/v3.28.0/json/licenses.json")

# Stops the configure step: what is needed, where it was looked for, the
# option that names it and the hash it must have, after the reason given
# (the arguments, joined).
function(_tvq_spdx_fail)
  string(JOIN "" reason ${ARGV})
  message(FATAL_ERROR
    "${reason}\n"
    "The build needs the SPDX License List 3.28.0, file json/licenses.json of "
    "https://github.com/spdx/license-list-data at tag v3.28.0 (332451 bytes, "
    "SHA-256 ${_tvq_spdx_sha256}).\n"
    "It was looked for at: ${TVQ_SPDX_LICENSE_LIST}\n"
    "Name the file with -DTVQ_SPDX_LICENSE_LIST=/path/to/licenses.json.")
endfunction()

if(IS_DIRECTORY "${TVQ_SPDX_LICENSE_LIST}")
  _tvq_spdx_fail("TVQ_SPDX_LICENSE_LIST names a folder, not the license list file.")
elseif(EXISTS "${TVQ_SPDX_LICENSE_LIST}")
  set(_tvq_spdx_file "${TVQ_SPDX_LICENSE_LIST}")
  file(SHA256 "${_tvq_spdx_file}" _tvq_spdx_actual)
  if(NOT _tvq_spdx_actual STREQUAL _tvq_spdx_sha256)
    _tvq_spdx_fail("${_tvq_spdx_file} is not the published license list: its SHA-256 is ${_tvq_spdx_actual}.")
  endif()
else()
  # A copy downloaded by an earlier configure step is kept only when intact.
  set(_tvq_spdx_file "${CMAKE_BINARY_DIR}/license-data/licenses-3.28.0.json")
  set(_tvq_spdx_actual "")
  if(EXISTS "${_tvq_spdx_file}")
    file(SHA256 "${_tvq_spdx_file}" _tvq_spdx_actual)
  endif()
  if(NOT _tvq_spdx_actual STREQUAL _tvq_spdx_sha256)
    file(REMOVE "${_tvq_spdx_file}")
    message(STATUS "SPDX License List not found at ${TVQ_SPDX_LICENSE_LIST}; downloading ${_tvq_spdx_url}")
    # Downloaded under a temporary name and without EXPECTED_HASH, so that a
    # failed download is reported as such, and only an intact file is kept.
    set(_tvq_spdx_partial "${_tvq_spdx_file}.part")
    file(DOWNLOAD "${_tvq_spdx_url}" "${_tvq_spdx_partial}"
         TLS_VERIFY ON INACTIVITY_TIMEOUT 30 TIMEOUT 120 STATUS _tvq_spdx_status)
    list(GET _tvq_spdx_status 0 _tvq_spdx_code)
    list(GET _tvq_spdx_status 1 _tvq_spdx_reason)
    if(NOT _tvq_spdx_code EQUAL 0)
      file(REMOVE "${_tvq_spdx_partial}")
      _tvq_spdx_fail("The SPDX License List is not at TVQ_SPDX_LICENSE_LIST, and downloading it from "
                     "${_tvq_spdx_url} failed: ${_tvq_spdx_reason}.")
    endif()
    file(SHA256 "${_tvq_spdx_partial}" _tvq_spdx_actual)
    if(NOT _tvq_spdx_actual STREQUAL _tvq_spdx_sha256)
      file(REMOVE "${_tvq_spdx_partial}")
      _tvq_spdx_fail("The SPDX License List is not at TVQ_SPDX_LICENSE_LIST, and the file downloaded from "
                     "${_tvq_spdx_url} is not the published one: its SHA-256 is ${_tvq_spdx_actual}.")
    endif()
    file(RENAME "${_tvq_spdx_partial}" "${_tvq_spdx_file}")
  endif()
endif()
# A changed file re-runs the configure step, and with it this check.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_tvq_spdx_file}")

set(_tvq_legacy_file "${PROJECT_SOURCE_DIR}/src/analysis/data/legacy-license-names.json")
set(_tvq_license_table "${CMAKE_CURRENT_BINARY_DIR}/license_documents.cpp")

add_executable(tvq_license_table_gen ${PROJECT_SOURCE_DIR}/src/analysis/gen/license_table_gen.cpp)
target_link_libraries(tvq_license_table_gen PRIVATE nlohmann_json::nlohmann_json)

add_custom_command(
  OUTPUT "${_tvq_license_table}"
  COMMAND tvq_license_table_gen "${_tvq_spdx_file}" "${_tvq_legacy_file}" "${_tvq_license_table}"
  DEPENDS tvq_license_table_gen "${_tvq_spdx_file}" "${_tvq_legacy_file}"
  COMMENT "Compiling the built-in license documents"
  VERBATIM)
target_sources(tvq_analysis PRIVATE "${_tvq_license_table}")

# For the tests that compare the compiled tables with the documents.
set_property(GLOBAL PROPERTY TVQ_LICENSE_DOCUMENTS "${_tvq_spdx_file}" "${_tvq_legacy_file}")
