// kvorn695: the upload processor T.A.G. runs after every upload, with the
// caller's speed, port, user number, upload directory, file name and DIR file.
#include "platform/process.h"
#include "run/main_sequence.h"
#include "run/startup.h"

int main(int argc, char** argv) {
  platform::InitMachine(argc, argv);
  run::StartUp();
  run::MainSequence();
}
