// QUIRNO: the notes viewer.
#include "notes/pager.h"
#include "platform/program_main.h"

int main() {
    return primola::run_as_program("QUIRNO", primola::notes::run_pager);
}
