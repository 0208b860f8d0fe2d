add_executable(answer_bench ${CMAKE_CURRENT_SOURCE_DIR}/answer_bench.cpp)
# The corpus generator lives beside the repository, with the shared samples.
set(OSTREL_GEN_CORPUS "${PROJECT_SOURCE_DIR}/../shared/tools/gen_corpus.py"
    CACHE FILEPATH "The transcript folder generator of the answer benchmark")
set(OSTREL_LOCALISE_CORPUS "${PROJECT_SOURCE_DIR}/bench/localise_corpus.py"
    CACHE FILEPATH "The script that turns the answer benchmark's folder into German or mixed-script text")
target_compile_definitions(answer_bench PRIVATE OSTREL_CLI_PROGRAM="$<TARGET_FILE:ostrel-cli>"
                                                OSTREL_GEN_CORPUS="${OSTREL_GEN_CORPUS}"
                                                OSTREL_LOCALISE_CORPUS="${OSTREL_LOCALISE_CORPUS}")
add_dependencies(answer_bench ostrel-cli)
ostrel_warnings(answer_bench)
