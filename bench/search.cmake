# Question banks for any benchmark that needs a realistic question file.
add_library(demandaro_bench_bank STATIC ${CMAKE_CURRENT_LIST_DIR}/bank_generator.cpp)
target_include_directories(demandaro_bench_bank PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(demandaro_bench_bank PUBLIC demandaro_options demandaro_store)

add_executable(search_bench ${CMAKE_CURRENT_LIST_DIR}/search_bench.cpp)
target_link_libraries(search_bench PRIVATE demandaro_options demandaro_bench_bank demandaro_app
                                           demandaro_platform_memory benchmark::benchmark)
