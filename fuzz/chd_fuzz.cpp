// Fuzz target: any bytes read as a CHD: the header, the track list in its metadata, the Huffman-coded map, the hunks and their codecs.
#include "container_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    rastek::fuzz::exerciseContainer(data, size);
    return 0;
}
