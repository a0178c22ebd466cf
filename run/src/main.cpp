// The program's entry: one schedule hand-off per start, exit code always 0.
#include <exception>
#include <string>

#include "handoff/Notices.h"
#include "platform/Platform.h"
#include "run/ScheduleRun.h"

int main(int argc, char** argv) {
  try {
    schedconv::platform::PrepareProcess();
    return schedconv::RunEntry(schedconv::platform::ArgumentText(argc, argv));
  } catch (const std::exception& error) {
    // Nothing the run meets should end the process abnormally: the host
    // reads no exit code, so the user is told here instead.
    schedconv::ShowRunNotice(std::string("The schedule hand-off stopped: ") + error.what());
  } catch (...) {
    schedconv::ShowRunNotice("The schedule hand-off stopped on an unexpected failure.");
  }
  return 0;
}
