# qso_check_pinned_sums(SUMS DIR WHAT): every file listed in SUMS (lines of
# "<sha256>  <name>", as sha256sum writes them) must have that sum in DIR,
# or the configure step fails naming the file as not the pinned WHAT. A
# listed tarball is the fetch's to check, not this: it is passed over.
function(qso_check_pinned_sums sums dir what)
  file(STRINGS ${sums} lines)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
      continue()
    endif()
    set(expected ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    if(NOT name MATCHES "\\.tar\\.gz$")
      file(SHA256 "${dir}/${name}" actual)
      if(NOT actual STREQUAL expected)
        message(FATAL_ERROR "${dir}/${name} is not the pinned ${what}")
      endif()
    endif()
  endforeach()
endfunction()
