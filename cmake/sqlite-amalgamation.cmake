# SQLite for the Windows build: the official amalgamation (sqlite3.c and
# sqlite3.h of one pinned release), compiled into the programs. The files
# must match the SHA-256 sums recorded in cmake/sqlite-amalgamation.sha256;
# scripts/windows.sh fetches them into QSO_SQLITE_DIR.
set(QSO_SQLITE_DIR "" CACHE PATH "Directory holding sqlite3.c and sqlite3.h of the pinned release")
if(NOT EXISTS "${QSO_SQLITE_DIR}/sqlite3.c")
  message(FATAL_ERROR "QSO_SQLITE_DIR must name the SQLite amalgamation (run scripts/windows.sh)")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/pinned-sums.cmake)
qso_check_pinned_sums(${CMAKE_CURRENT_LIST_DIR}/sqlite-amalgamation.sha256 "${QSO_SQLITE_DIR}" "SQLite release")

add_library(qso_sqlite3 STATIC ${QSO_SQLITE_DIR}/sqlite3.c)
target_include_directories(qso_sqlite3 SYSTEM PUBLIC ${QSO_SQLITE_DIR})
# Multi-threaded use as on Linux (the restore reads on a second thread); the
# dbstat table, as Debian's build has it (tests shape damaged logs with it);
# no extension loading, which the tools never do.
target_compile_definitions(qso_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_ENABLE_DBSTAT_VTAB
                                               SQLITE_OMIT_LOAD_EXTENSION)
# Our warning flags are for our code, not for SQLite's.
target_compile_options(qso_sqlite3 PRIVATE -w)
add_library(SQLite::SQLite3 ALIAS qso_sqlite3)
