// Asks the system facts from a fresh process, whose caches start empty. Each
// argument is one step, each answer one line:
//   memory   GetPhysicalMemoryMB()
//   cpu      GetCpuSpeedMHz()
//   wait     waits until its input ends, then reads the image afresh, so
//            that the test can change the machine in between
#include <iostream>
#include <string>

#include "SystemFacts.h"
#include "winshim/image.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        if (step == "memory") {
            std::cout << GetPhysicalMemoryMB() << std::endl;
        } else if (step == "cpu") {
            std::cout << GetCpuSpeedMHz() << std::endl;
        } else if (step == "wait") {
            std::string line;
            while (std::getline(std::cin, line)) {
            }
            winshim::ResetLayerState();
        } else {
            std::cout << "unknown step " << step << std::endl;
            return 2;
        }
    }
    return 0;
}
