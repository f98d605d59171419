/*
 * Passes fixed start-up values and the command line to RunHost, then returns 0.
 */
#include "core.h"

int main(int argc, char** argv) {
  RunHost("VEX.", "Sansation_Regular.ttf", 1024, 768, argc, argv);
  return 0;
}
