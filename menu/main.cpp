// PRIMOLA: the suite's main menu.
#include "menu/menu.h"
#include "platform/program_main.h"

int main() {
    return primola::run_as_program("PRIMOLA", primola::menu::run_menu);
}
