/*
 * Prints twelve simulated readings, each beside the average of at most the last five.
 */
#include "sensor.h"

#include <iomanip>
#include <iostream>

int main()
{
    Sensor sensor(5);
    std::cout << std::fixed << std::setprecision(2);
    for (int sample = 1; sample <= 12; ++sample) {
        // Read first: the average below includes this sample.
        const double value = sensor.read();
        std::cout << "sample " << std::setw(2) << sample << ": " << value
                  << " C   average " << sensor.average() << " C\n";
    }
    return 0;
}
