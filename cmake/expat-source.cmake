# expat for the builds without Debian's libexpat (Windows, the 32-bit core):
# the C sources of one pinned release, compiled into a small static library.
# The files must match the SHA-256 sums recorded in
# cmake/expat-source.sha256; scripts/fetch-expat.sh fetches them into
# QSO_EXPAT_DIR. expat's own build is not used: cmake/expat/expat_config.h stands
# for what its configure step would write.
set(QSO_EXPAT_DIR "" CACHE PATH "Directory holding the C sources and headers of expat's lib/ folder of the pinned release")
if(NOT EXISTS "${QSO_EXPAT_DIR}/xmlparse.c")
  message(FATAL_ERROR "QSO_EXPAT_DIR must name expat's sources (run scripts/fetch-expat.sh DIR)")
endif()

# The tarball's own sum in that list is for the fetch; here the files taken
# from it are checked.
include(${CMAKE_CURRENT_LIST_DIR}/pinned-sums.cmake)
qso_check_pinned_sums(${CMAKE_CURRENT_LIST_DIR}/expat-source.sha256 "${QSO_EXPAT_DIR}" "expat release")

# xmltok.c includes xmltok_impl.c and xmltok_ns.c itself.
add_library(qso_expat STATIC ${QSO_EXPAT_DIR}/xmlparse.c ${QSO_EXPAT_DIR}/xmlrole.c ${QSO_EXPAT_DIR}/xmltok.c)
target_include_directories(qso_expat SYSTEM PUBLIC ${QSO_EXPAT_DIR})
target_include_directories(qso_expat PRIVATE ${CMAKE_CURRENT_LIST_DIR}/expat)
# XML_STATIC: no dllimport in expat.h on Windows, for the library and its users.
target_compile_definitions(qso_expat PUBLIC XML_STATIC PRIVATE HAVE_EXPAT_CONFIG_H)
# Our warning flags are for our code, not for expat's.
target_compile_options(qso_expat PRIVATE -w)
add_library(EXPAT::EXPAT ALIAS qso_expat)
