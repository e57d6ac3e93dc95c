// Writes a generated project file of about the given number of lines to standard output.
#include "fakes/GeneratedXcodeProject.hpp"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::stol(argv[1]) : 200000;
    // Each source file takes four lines: its build file, its reference, its place in a group and in the phase.
    std::cout << qm::fakes::generatedProjectText({.name = "Bench", .sourceFiles = static_cast<int>(lines / 4)});
    return 0;
}
