#pragma once
// An object through which the library asks the system, and which tests replace: the system's own unless a
// replacement is installed.

#include <atomic>

template <class T>
class TSerSeam {
public:
    T &Get()
    {
        T *installed = installed_.load();
        return installed ? *installed : system_;
    }
    // nullptr puts the system's own back. The caller keeps the replacement alive.
    void Install(T *replacement) { installed_ = replacement; }

private:
    T system_;
    std::atomic<T *> installed_ {nullptr};
};
