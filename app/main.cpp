#include "Project.h"

int main() {
    runtime::RunProgram(app::Formulon());
}
