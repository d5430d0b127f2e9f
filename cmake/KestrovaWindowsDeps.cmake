# The libraries of a MinGW-w64 build, from the prefixes scripts/build-windows made, under the
# target names the Linux build gets from its packages. Windows' own BCrypt and code page calls
# stand in for OpenSSL and ICU.
find_package(re2 CONFIG REQUIRED)
add_library(PkgConfig::RE2 INTERFACE IMPORTED)
target_link_libraries(PkgConfig::RE2 INTERFACE re2::re2)

find_path(CURL_INCLUDE_DIR curl/curl.h REQUIRED)
find_library(CURL_LIBRARY NAMES libcurl.a curl REQUIRED)
add_library(CURL::libcurl STATIC IMPORTED)
set_target_properties(CURL::libcurl PROPERTIES IMPORTED_LOCATION ${CURL_LIBRARY}
                      INTERFACE_INCLUDE_DIRECTORIES ${CURL_INCLUDE_DIR} INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
                      INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;secur32;bcrypt;iphlpapi;advapi32")

find_path(SQLite3_INCLUDE_DIR sqlite3.h REQUIRED)
find_library(SQLite3_LIBRARY NAMES libsqlite3.a sqlite3 REQUIRED)
add_library(SQLite::SQLite3 STATIC IMPORTED)
set_target_properties(SQLite::SQLite3 PROPERTIES IMPORTED_LOCATION ${SQLite3_LIBRARY}
                      INTERFACE_INCLUDE_DIRECTORIES ${SQLite3_INCLUDE_DIR})

find_path(KESTROVA_HEADERS_DIR CLI/CLI.hpp REQUIRED)
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 INTERFACE ${KESTROVA_HEADERS_DIR})
find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
target_include_directories(PkgConfig::HTTPLIB INTERFACE ${HTTPLIB_INCLUDE_DIR})
target_link_libraries(PkgConfig::HTTPLIB INTERFACE ws2_32 crypt32)

set(KESTROVA_CODEPAGE_LIBS)
set(KESTROVA_CRYPTO_LIBS bcrypt)
set(KESTROVA_SYSTEM_LIBS ws2_32 shell32 ole32 crypt32)

if(KESTROVA_TESTS)
  find_package(GTest CONFIG REQUIRED)
endif()

# Header-only Boost parts (a CRC) are found where Linux finds them: on the include path.
include_directories(SYSTEM ${KESTROVA_HEADERS_DIR})
