# demandaro-cli, the scripting companion: the window program's logic on the
# headless form, for scripts and benchmarks.
add_demandaro_library(demandaro_cli
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/args.cpp ${CMAKE_CURRENT_LIST_DIR}/check.cpp
          ${CMAKE_CURRENT_LIST_DIR}/commands.cpp ${CMAKE_CURRENT_LIST_DIR}/duplicates.cpp
          ${CMAKE_CURRENT_LIST_DIR}/plain_formats.cpp ${CMAKE_CURRENT_LIST_DIR}/record_watch.cpp
          ${CMAKE_CURRENT_LIST_DIR}/text.cpp
  DEPS demandaro_headless demandaro_lists demandaro_search demandaro_text Threads::Threads)
target_compile_definitions(demandaro_cli PRIVATE DEMANDARO_VERSION="${PROJECT_VERSION}")

add_executable(demandaro-cli ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(demandaro-cli PRIVATE demandaro_cli)
install(TARGETS demandaro-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
