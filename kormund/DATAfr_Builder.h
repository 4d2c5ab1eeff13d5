#pragma once
// Memory image builder: the parameter model into the coefficient and parameter areas of one image.
#include <cstdint>
#include <string>

namespace kormund {

struct Program;

// Nearest integer in extended precision, halves to even; NaN gives 0, the ends clamp.
int64_t Nearest(long double x);

// The whole image into ImageBuffer; a fault of the model ends in an error box (naming `source`, the
// file the model came from, when given) and leaves ImageBuffer as it was (false). GeneraBClick runs it.
bool BuildMemoryImage(Program& p, const std::string& source = {});

void BuildCoefficientArea(Program& p);
void PutCrossoverCoefs(Program& p, int n);
void BuildParameterArea(Program& p);
void PutCoefWord(Program& p, long double x);
void PutCoefInt(Program& p, int32_t n);
void PutParamByte(Program& p, int64_t b);
void PutParamWord(Program& p, int64_t w);
uint8_t FlagToByte(bool flag);
bool ByteToFlag(uint8_t b);

}  // namespace kormund
