// CALORIE: the calorie calculator.
#include "calorie/calorie.h"
#include "platform/program_main.h"

int main() {
    return primola::run_as_program("CALORIE", primola::calorie::run_calorie_page);
}
