/*
 * Returns the program's editor set, building it from the program on the first call and reusing it
 * after that.
 */
#include "kormund/ProgramEditors.h"

#include "kormund/Program.h"

namespace kormund {

EditorSet& Editors(Program& p) {
    if (!p.EditorObjects) p.EditorObjects = std::make_shared<EditorSet>(p);
    return *p.EditorObjects;
}

}  // namespace kormund
