#pragma once

#include <cstddef>
#include <deque>

// A simulated temperature sensor with a moving average over its last samples.
class Sensor
{
public:
    explicit Sensor(std::size_t window);

    double read();
    double average() const;

private:
    std::size_t m_window;
    std::deque<double> m_samples;
    unsigned m_tick = 0;
};
