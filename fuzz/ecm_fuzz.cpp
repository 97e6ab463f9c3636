// Fuzz target: any bytes read as an ECM file: its records, counts near 2^32 included, and the sectors rebuilt from them.
#include "container_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    rastek::fuzz::exerciseContainer(data, size);
    return 0;
}
