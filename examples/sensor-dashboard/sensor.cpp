/*
 * Computes a repeatable series of temperatures from a tick counter and averages the newest ones.
 */
#include "sensor.h"

#include <cmath>
#include <numeric>

// A window of 0 becomes 1, so that read() keeps at least the newest sample.
Sensor::Sensor(std::size_t window)
    : m_window(window == 0 ? 1 : window)
{}

double Sensor::read()
{
    // A slow daily curve with a little ripple on top.
    const double value = 21.0 + 3.0 * std::sin(m_tick * 0.3) + 0.4 * std::sin(m_tick * 2.1);
    ++m_tick;
    m_samples.push_back(value);
    // With a window of 5, the sixth reading drops the first.
    if (m_samples.size() > m_window)
        m_samples.pop_front();
    return value;
}

double Sensor::average() const
{
    if (m_samples.empty())
        return 0.0;
    return std::accumulate(m_samples.begin(), m_samples.end(), 0.0) / double(m_samples.size());
}
