// VELT: the BMI calculator.
#include "bmi/velt.h"
#include "platform/program_main.h"

int main() {
    return primola::run_as_program("VELT", primola::bmi::run_bmi_page);
}
