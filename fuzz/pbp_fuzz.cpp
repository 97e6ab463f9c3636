// Fuzz target: any bytes read as a PBP: the header, DATA.PSAR of one disc or several, the table of contents, the block index and the deflated blocks.
#include "container_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    rastek::fuzz::exerciseContainer(data, size);
    return 0;
}
