# The package version (newest entry of debian/changelog) is the project version of CMakeLists.txt,
# which uswsctl --version, the login page and the AppStream metadata show.
#   cmake -DSOURCE_DIR=... -DPROJECT_VERSION=... -P check_version.cmake
file(STRINGS ${SOURCE_DIR}/debian/changelog first LIMIT_COUNT 1)
if(NOT first MATCHES "^usws \\(([^)]+)\\) ")
  message(FATAL_ERROR "debian/changelog: the first line is not \"usws (VERSION) ...\": ${first}")
endif()
# An epoch ("1:") and a Debian revision ("-1") are the package's own; the rest is the program's.
string(REGEX REPLACE "^[0-9]+:" "" upstream "${CMAKE_MATCH_1}")
string(REGEX REPLACE "-[^-]*$" "" upstream "${upstream}")
if(NOT upstream STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "debian/changelog has version ${upstream}, CMakeLists.txt has ${PROJECT_VERSION}: "
                      "add a changelog entry (dch -v ${PROJECT_VERSION}) or fix the project version")
endif()
message(STATUS "version ${PROJECT_VERSION} in CMakeLists.txt and debian/changelog")
