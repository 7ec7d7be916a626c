# The built-in license documents, compiled at build time into constant tables
# (analysis/license_documents.h) so that the program never parses JSON.
#
# - The SPDX License List 3.28.0 (json/licenses.json) is not part of the
#   source tree: it is taken from TVQ_SPDX_LICENSE_LIST, checked against its
#   published SHA-256 at configure time, and downloaded into the build tree
#   with that hash when the file is absent.
# - The legacy names document is committed: src/analysis/data/legacy-license-names.json.
#
# A broken document fails the build with a message from the generator.
# Included from src/analysis/CMakeLists.txt after tvq_analysis is defined.

get_filename_component(_tvq_spdx_default "${PROJECT_SOURCE_DIR}/../shared/data/spdx/licenses-3.28.0.json" ABSOLUTE)
set(TVQ_SPDX_LICENSE_LIST "${_tvq_spdx_default}"
    CACHE FILEPATH "SPDX License List 3.28.0 json/licenses.json (downloaded into the build tree when absent)")

set(_tvq_spdx_sha256 "f728c534d8bd1044fc515a2ddb2292be99559021d830bfa3281be0bcd36302ee")
set(_tvq_spdx_url "https://raw.githubusercontent.com/spdx/license-list-data/v3.28.0/json/licenses.json")

if(EXISTS "${TVQ_SPDX_LICENSE_LIST}" AND NOT IS_DIRECTORY "${TVQ_SPDX_LICENSE_LIST}")
  set(_tvq_spdx_file "${TVQ_SPDX_LICENSE_LIST}")
else()
  set(_tvq_spdx_file "${CMAKE_BINARY_DIR}/license-data/licenses-3.28.0.json")
  if(EXISTS "${_tvq_spdx_file}")
    file(SHA256 "${_tvq_spdx_file}" _tvq_spdx_actual)
    if(NOT _tvq_spdx_actual STREQUAL _tvq_spdx_sha256)
      file(REMOVE "${_tvq_spdx_file}")
    endif()
  endif()
  if(NOT EXISTS "${_tvq_spdx_file}")
    message(STATUS "SPDX License List not found at ${TVQ_SPDX_LICENSE_LIST}; downloading ${_tvq_spdx_url}")
    file(DOWNLOAD "${_tvq_spdx_url}" "${_tvq_spdx_file}"
         EXPECTED_HASH SHA256=${_tvq_spdx_sha256} TLS_VERIFY ON STATUS _tvq_spdx_status)
    list(GET _tvq_spdx_status 0 _tvq_spdx_code)
    if(NOT _tvq_spdx_code EQUAL 0)
      file(REMOVE "${_tvq_spdx_file}")
      list(GET _tvq_spdx_status 1 _tvq_spdx_reason)
      message(FATAL_ERROR
        "The SPDX License List 3.28.0 is not at TVQ_SPDX_LICENSE_LIST (${TVQ_SPDX_LICENSE_LIST}) "
        "and downloading it from ${_tvq_spdx_url} failed: ${_tvq_spdx_reason}. "
        "Set -DTVQ_SPDX_LICENSE_LIST=<path of json/licenses.json of release 3.28.0>.")
    endif()
  endif()
endif()

file(SHA256 "${_tvq_spdx_file}" _tvq_spdx_actual)
if(NOT _tvq_spdx_actual STREQUAL _tvq_spdx_sha256)
  message(FATAL_ERROR
    "${_tvq_spdx_file} is not the SPDX License List 3.28.0 json/licenses.json: "
    "its SHA-256 is ${_tvq_spdx_actual}, expected ${_tvq_spdx_sha256}. "
    "Set TVQ_SPDX_LICENSE_LIST to the published file.")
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
