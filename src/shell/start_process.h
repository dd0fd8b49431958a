#pragma once

namespace nalvio {

using MainRoutine = void (*)();

// The standard start routine: runs the main routine and gives the exit
// code: 0 when it returns, 101 when a fatal error leaves it.
int start_process(int argc, char** argv, MainRoutine main_routine);

// The program's main routine: calls run and nothing else.
void program_main();

}  // namespace nalvio
