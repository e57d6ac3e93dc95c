// Reads one project file with our old-style reader, whole process, as the benchmark script times it.
#include "Platform/Plist/PlistReader.hpp"
#include "Platform/Plist/PlistSerialization.hpp"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: qm_bench_pbxproj_read <project.pbxproj>\n";
        return 64;
    }
    try {
        const qm::PlistNode root = qm::PlistReader::readFile(argv[1]);
        const qm::PlistNode* objects = root.find("objects");
        std::cout << (objects != nullptr && objects->dict() != nullptr ? objects->dict()->size() : 0) << " objects\n";
    } catch (const qm::PlistError& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
