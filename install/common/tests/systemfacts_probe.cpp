// Asks the system facts from a fresh process, whose caches start empty. Each
// argument is one step, each answer one line:
//   memory   GetPhysicalMemoryMB()
//   cpu      GetCpuSpeedMHz()
//   mta      enters a multithreaded apartment, as a caller of the system
//            facts may have; answers its CoInitializeEx result
//   apartment  whether the thread is still in that apartment ("kept"/"left")
//   wait     waits until its input ends, then reads the image afresh, so
//            that the test can change the machine in between
#include <iostream>
#include <string>

#include "SystemFacts.h"
#include "win32.h"
#include "winshim/image.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        if (step == "memory") {
            std::cout << GetPhysicalMemoryMB() << std::endl;
        } else if (step == "cpu") {
            std::cout << GetCpuSpeedMHz() << std::endl;
        } else if (step == "mta") {
            std::cout << CoInitializeEx(nullptr, COINIT_MULTITHREADED) << std::endl;
        } else if (step == "apartment") {
            // Entering again only counts (S_FALSE) while the apartment is there.
            const HRESULT again = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            std::cout << (again == S_FALSE ? "kept" : "left") << std::endl;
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
