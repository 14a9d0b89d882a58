// QUIRNO: the notes viewer.
#include "console/program_main.h"
#include "notes/pager.h"

int main() {
    return primola::run_as_program("QUIRNO", primola::notes::run_pager);
}
