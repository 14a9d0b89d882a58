// PRIMOLA: the suite's main menu.
#include "console/program_main.h"
#include "menu/menu.h"

int main() {
    return primola::run_as_program("PRIMOLA", primola::menu::run_menu);
}
