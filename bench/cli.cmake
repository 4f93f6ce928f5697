# The companion's duplicate search beside the plain pair loop.
add_executable(duplicates_bench ${CMAKE_CURRENT_LIST_DIR}/duplicates_bench.cpp)
target_link_libraries(duplicates_bench PRIVATE demandaro_options demandaro_bench_bank demandaro_cli
                                               benchmark::benchmark_main)
