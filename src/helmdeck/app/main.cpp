// The program's entry point: self-check switches first, then the window.

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "helmdeck/app/startup.hpp"

int main(int argc, char** argv) {
    const helmdeck::StartupOutcome outcome = helmdeck::run_helmdeck(argc, argv);
    if (outcome.worker_running) {
        // The settings are saved; the worker is not waited for, and nothing
        // it may still touch is destroyed under it.
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        std::_Exit(outcome.code);
    }
    return outcome.code;
}
