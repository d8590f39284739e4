#include "Project.h"
#include "Startup.h"

int main() {
    app::PrepareStartup();
    runtime::RunProgram(app::Formulon());
}
