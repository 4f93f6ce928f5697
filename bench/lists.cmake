# The list file: import and export on generated banks.
add_executable(import_bench ${CMAKE_CURRENT_LIST_DIR}/import_bench.cpp)
target_link_libraries(import_bench PRIVATE demandaro_options demandaro_bench_bank demandaro_lists
                                           benchmark::benchmark)
