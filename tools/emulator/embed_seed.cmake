# Writes the seed file as a byte array: emulator::SeedText() returns it.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}
  "// Generated from seed.json; do not edit.\n#include <string_view>\nnamespace emulator {\nnamespace {\n"
  "const unsigned char kSeed[] = {${bytes}};\n}\n"
  "std::string_view SeedText() { return {reinterpret_cast<const char *>(kSeed), sizeof kSeed}; }\n}\n")
