/*
 * Greets the first argument, or "world" if none, then lists the rest numbered from 1.
 */
#include <iostream>
#include <string>

int main(int argc, char *argv[])
{
    const std::string who = argc > 1 ? argv[1] : "world";
    std::cout << "Hello, " << who << "!\n";
    for (int i = 2; i < argc; ++i)
        std::cout << "  argument " << i - 1 << ": " << argv[i] << '\n';
    return 0;
}
