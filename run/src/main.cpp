// The program's entry: one schedule hand-off per start, exit code always 0.
#include "platform/Platform.h"
#include "run/ScheduleRun.h"

int main(int argc, char** argv) {
  try {
    schedconv::platform::PrepareProcess();
    return schedconv::RunEntry(schedconv::platform::ArgumentText(argc, argv));
  } catch (...) {
    // Nothing the run meets should end the process abnormally: the host
    // reads no exit code, so the user is told here instead.
    schedconv::ShowStoppedNotice(nullptr);
  }
  return 0;
}
