#include "kormund/Program.h"

#include "ui/Wait.h"

namespace kormund {

void Program::Refresh() {
    if (Host) Host->Sync();
}

void Program::Pump(int n) {
    Refresh();
    ui::ProcessMessages(n);
}

}  // namespace kormund
