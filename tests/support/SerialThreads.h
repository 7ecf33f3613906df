#pragma once
// The serial library's threads ("ser-" names) as /proc lists them.

#include "Pump.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace testsupport {

inline int CountSerialThreads()
{
    int n = 0;
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name.rfind("ser-", 0) == 0)
            ++n;
    }
    return n;
}

// Whether they come to n within a second: an ended thread, even a joined one, stays listed for a moment while the
// kernel finishes its exit.
inline bool SerialThreadsComeTo(int n)
{
    return PumpUntil([n] { return CountSerialThreads() == n; }, std::chrono::seconds(1));
}

} // namespace testsupport
