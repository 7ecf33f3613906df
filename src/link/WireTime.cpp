/*
 * Tracks on the SerMsCount clock when the bytes sent will have left the wire. For example, 96
 * bytes at 19200 baud with 10 bits per character adds 50 ms, which rounds up to one tick.
 */
#include "WireTime.h"

#include "serial/SerMisc.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kMsPerTick = 55;
}

void TWireTime::Sent(std::size_t count, int32_t baud, int bitsPerChar)
{
    if (baud <= 0) return;
    const double now = double(SerMsCount());
    freeAtMs_ = std::max(freeAtMs_, now) + double(count) * bitsPerChar * 1000.0 / baud;
}

double TWireTime::RemainingMs() const
{
    return std::max(0.0, freeAtMs_ - double(SerMsCount()));
}

int32_t TWireTime::RemainingTicks() const
{
    return int32_t(std::ceil(RemainingMs() / kMsPerTick));
}
