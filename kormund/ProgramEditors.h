#pragma once
// The program's parameter model and editor controls, made on first use.
#include "kormund/dsp/EditorLink.h"

namespace kormund {

struct Program;

EditorSet& Editors(Program& p);

}  // namespace kormund
