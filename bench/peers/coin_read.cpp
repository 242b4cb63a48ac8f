// coin-read FILE: reads a VRML or Inventor file into a Coin3D scene graph and exits, for
// bench/compare, which times it against the probe on the same file (Coin3D brings no reading
// program of its own). Exit status 0 when the file was read.
#include <Inventor/SoDB.h>
#include <Inventor/SoInput.h>
#include <Inventor/nodes/SoSeparator.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  SoDB::init();
  SoInput input;
  if (!input.openFile(argv[1])) return 1;
  SoSeparator* root = SoDB::readAll(&input);
  if (!root) return 1;
  root->ref();
  root->unref();
  return 0;
}
