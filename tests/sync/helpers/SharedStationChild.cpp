// One workstation of the shared-database test (SharedStation.h, which
// lists its commands), reading its commands from stdin.
//
// Usage: tellomar_shared_station_child <work folder> <machine identifier>
#include "SharedStation.h"

int main(int argc, char **argv)
{
    return RunStationProgram<Station>(argc, argv);
}
