# The fuzz harnesses, each with its seed corpus: the committed seeds (a few
# small files, among them every input a fuzzer crashed on) and the large
# seeds that fuzz_seeds (bench/fuzzseeds) makes with the program's own
# writers. Run a fuzzer with the run.sh (or fuzz.sh) beside its harness; the
# tests replay the seeds, the large ones made first.
set(fuzz ${CMAKE_CURRENT_LIST_DIR})
add_executable(fuzz_seeds ${fuzz}/fuzzseeds/MakeFuzzSeeds.cpp)
target_link_libraries(fuzz_seeds PRIVATE zorbel_archive zorbel_export zorbel_memtable zorbel_resources)
target_include_directories(fuzz_seeds PRIVATE ${PROJECT_SOURCE_DIR}/tests)
zorbel_test_sanitizer_options(fuzz_seeds)
if(ZORBEL_TESTS)
  add_test(NAME fuzz_seeds_made COMMAND fuzz_seeds ${CMAKE_BINARY_DIR}/fuzz-seeds)
  set_tests_properties(fuzz_seeds_made PROPERTIES FIXTURES_SETUP fuzz_seeds ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT 300)
endif()
zorbel_fuzz(zip SOURCE ${fuzz}/zipfuzz/ZipReadFuzz.cpp SEEDS ${fuzz}/zipfuzz/seeds DEPS zorbel_archive)
zorbel_fuzz(inflate SOURCE ${fuzz}/inflate/fuzz/FuzzDecode.cpp SEEDS ${fuzz}/inflate/fuzz/seeds DEPS zorbel_archive)
zorbel_fuzz(dbf SOURCE ${fuzz}/dbffuzz/DbfReadFuzz.cpp SEEDS ${PROJECT_SOURCE_DIR}/tests/data/dbase/rates.dbf ${fuzz}/dbffuzz/seeds
  DEPS zorbel_rtl)
zorbel_fuzz(expr SOURCE ${fuzz}/exprfuzz/ExprFuzz.cpp SEEDS ${fuzz}/exprfuzz/seeds DEPS zorbel_report zorbel_memtable)
zorbel_fuzz(rep SOURCE ${fuzz}/repfuzz/RepLoadFuzz.cpp SEEDS ${fuzz}/repfuzz/seeds ${PROJECT_SOURCE_DIR}/tests/data/report/huge-glyph.rep
  DEPS zorbel_report)
zorbel_fuzz(rtf SOURCE ${fuzz}/rtffuzz/RtfFuzz.cpp SEEDS ${fuzz}/rtffuzz/seeds DEPS zorbel_report)
