// Placeholder: the real CALORIE.EXE end to end.
#include <gtest/gtest.h>
