/* A crash reporter for the Windows tests: writes the arguments it was started with, one a line,
   to reporter_args.txt in its working folder (the game's), finished by a rename so that a reader
   never sees half of it. */
#include <stdio.h>
#include <windows.h>

int main(int argc, char** argv) {
  FILE* f = fopen("reporter_args.tmp", "wb");
  if (!f) return 1;
  for (int i = 0; i < argc; ++i) fprintf(f, "%s\n", argv[i]);
  fclose(f);
  return MoveFileExA("reporter_args.tmp", "reporter_args.txt", MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
