# The start bench's command line: the usage on --help, and every option it
# does not know refused with the usage, before any hotel is built or any
# folder made. Run by CTest: cmake -DBENCH=<bench_StartBench> -DWORK=<folder>
# -P StartBenchArguments.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# Each case: the exit code, a text the output must hold, the arguments.
function(sb_case code text)
  execute_process(COMMAND "${BENCH}" ${ARGN}
                  WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 60)
  if(NOT rc STREQUAL "${code}")
    message(FATAL_ERROR "[${ARGN}]: exit ${rc}, expected ${code}\n${out}${err}")
  endif()
  string(FIND "${out}${err}" "${text}" at)
  if(at LESS 0)
    message(FATAL_ERROR "[${ARGN}]: no \"${text}\" in\n${out}${err}")
  endif()
  string(FIND "${out}${err}" "usage: bench_StartBench" at)
  if(at LESS 0)
    message(FATAL_ERROR "[${ARGN}]: no usage in\n${out}${err}")
  endif()
  file(GLOB made RELATIVE "${WORK}" "${WORK}/*")
  if(made)
    message(FATAL_ERROR "[${ARGN}]: made ${made}")
  endif()
endfunction()

sb_case(0 "--shots=<folder>" --help)
sb_case(0 "--profile=<move>" -h)
sb_case(0 "usage:" hotel 3 --help)
sb_case(2 "unknown option --hepl" --hepl)
sb_case(2 "unknown option -x" hotel 3 -x)
sb_case(2 "unknown option --shots" hotel --shots)
sb_case(2 "--shots needs a folder" hotel --shots=)
sb_case(2 "unknown option --frobnicate" --start WorkPath=copy --frobnicate)
sb_case(2 "--profile works only with --start" hotel 3 --profile=zoom)
sb_case(2 "the runs are a whole number from 1: three" hotel three)
sb_case(2 "the runs are a whole number from 1: 0" hotel 0)
sb_case(2 "too many arguments: 4" hotel 3 4)
sb_case(2 "--orders needs whole numbers from 1000: 50000,x" hotel --orders=50000,x)
sb_case(2 "--orders needs whole numbers from 1000: 0" hotel 3 --orders=0)
sb_case(2 "--cores needs core numbers: 0,one" hotel --cores=0,one)
sb_case(2 "unknown option --xvfb" hotel --xvfb)
