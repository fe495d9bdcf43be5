// Starts loading the HTTP library on a worker thread, as the first request does, and ends
// the process DELAY_US microseconds later without waiting for it.
//
//   curl_exit_child DELAY_US
#include "backend/curllibrary.h"

#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const long delayUs = std::strtol(argv[1], nullptr, 10);
    std::thread([] { lumvex::Curl(); }).detach();
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    return 0;
}
