#pragma once
// Parameter decoder: a received image's preset name and editor settings back into the model.
namespace kormund {

struct Program;

// Reads ReceiveBuffer (image byte k at index k) and refreshes the editors from the model. May throw
// FloatingPointError from a redesign.
void DecodeParameterArea(Program& p);

}  // namespace kormund
