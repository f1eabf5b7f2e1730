# Profile-guided optimisation of the program's code (the layer libraries and the
# executable; tests, benchmarks and build-time generators are left alone).
#
#   VEXORIN_PGO=GENERATE  instrumented build: every run of the program adds its
#                         counts to VEXORIN_PGO_PROFILE_DIR
#   VEXORIN_PGO=USE       optimised with the counts found there
#
# tools/pgo-train drives the three phases (instrumented build, training run over
# the repository's own Python files, optimised build).  The counters are updated
# atomically since the program's worker threads share them.  Object files are
# named relative to their build tree, so the instrumented and the optimised builds
# can live in different trees and still find each other's counts.
#
# A profile older than the sources still helps: the compiler drops the counts of a
# function whose body changed, and with partial training that function (like any
# the training never ran) is optimised as it would be without a profile, not for
# size.  Retraining brings the gain back after larger changes.
set(VEXORIN_PGO OFF CACHE STRING "Profile-guided build: OFF, GENERATE or USE")
set_property(CACHE VEXORIN_PGO PROPERTY STRINGS OFF GENERATE USE)
set(VEXORIN_PGO_PROFILE_DIR "${CMAKE_BINARY_DIR}/pgo/profile" CACHE PATH
    "Where the instrumented program writes its counts and the optimised build reads them")

string(TOUPPER "${VEXORIN_PGO}" _pgo_mode)
set(VEXORIN_PGO_COMPILE_OPTIONS "")
set(VEXORIN_PGO_LINK_OPTIONS "")
if(_pgo_mode STREQUAL "GENERATE")
  set(VEXORIN_PGO_COMPILE_OPTIONS
      -fprofile-generate=${VEXORIN_PGO_PROFILE_DIR} -fprofile-update=atomic
      -fprofile-prefix-path=${CMAKE_BINARY_DIR})
  set(VEXORIN_PGO_LINK_OPTIONS -fprofile-generate=${VEXORIN_PGO_PROFILE_DIR}
      -fprofile-update=atomic)
elseif(_pgo_mode STREQUAL "USE")
  set(VEXORIN_PGO_COMPILE_OPTIONS
      -fprofile-use=${VEXORIN_PGO_PROFILE_DIR} -fprofile-partial-training
      -fprofile-prefix-path=${CMAKE_BINARY_DIR}
      # A unit the training never reached, or one changed since, simply has no
      # usable counts; neither is worth a warning on every build.
      -Wno-missing-profile -Wno-coverage-mismatch)
elseif(NOT _pgo_mode STREQUAL "OFF")
  message(FATAL_ERROR "VEXORIN_PGO must be OFF, GENERATE or USE, not '${VEXORIN_PGO}'")
endif()
if(VEXORIN_SANITIZE AND NOT _pgo_mode STREQUAL "OFF")
  message(FATAL_ERROR "VEXORIN_PGO is for release builds, not the sanitizer build")
endif()

# Applies the profile options to one of the program's targets.
function(vexorin_pgo target)
  if(VEXORIN_PGO_COMPILE_OPTIONS)
    target_compile_options(${target} PRIVATE ${VEXORIN_PGO_COMPILE_OPTIONS})
  endif()
  if(VEXORIN_PGO_LINK_OPTIONS)
    # Anything linking an instrumented library needs the profiling runtime too.
    target_link_options(${target} PUBLIC ${VEXORIN_PGO_LINK_OPTIONS})
  endif()
endfunction()
