// Starts a program the way the host application does: with the command line
// "<program>" <argument text>, the argument text taken verbatim from the
// environment variable SCHEDCONV_ARGUMENT_TEXT, and waits for it. Wine's own
// launcher would re-quote an argument that holds blanks or double quotes, so
// the end-to-end tests start schedconv through this program instead.
//
// With --answer-notices it stands in for the user as well: it watches for the
// program's message boxes, and for each one prints "notice <caption>: <text>"
// and whether the program was still running while the box stood open (it
// waits for the click: "waiting"), then clicks OK. Once the program has ended
// it prints "ended <exit code>". Boxes appear only where Wine has a display.
//
// Exit code: the program's, or 125 when it could not be started or did not
// end within five minutes.
#include <cstdio>
#include <string>
#include <vector>

#include "OwnedHandle.h"

namespace {

constexpr int kNotStarted = 125;
constexpr DWORD kLongestRun = 300000;  // milliseconds
constexpr DWORD kLookAgain = 20;       // milliseconds between looks for a box
// The text of a message box is the static control of this identifier.
constexpr int kMessageBoxTextId = 0xFFFF;

bool ArgumentTextFromEnvironment(std::string& text) {
  const DWORD size = ::GetEnvironmentVariableA("SCHEDCONV_ARGUMENT_TEXT", nullptr, 0);
  if (size == 0) {
    return false;
  }
  std::vector<char> value(size, '\0');
  const DWORD length = ::GetEnvironmentVariableA("SCHEDCONV_ARGUMENT_TEXT", value.data(), size);
  text.assign(value.data(), length);
  return true;
}

struct BoxSearch {
  DWORD processId = 0;
  HWND box = nullptr;
};

// A visible dialog window of the process: a message box.
BOOL CALLBACK FindBox(HWND window, LPARAM search) {
  auto* wanted = reinterpret_cast<BoxSearch*>(search);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  std::vector<char> className(64, '\0');
  ::GetClassNameA(window, className.data(), static_cast<int>(className.size()));
  if (owner == wanted->processId && ::IsWindowVisible(window) != 0 &&
      std::string(className.data()) == "#32770") {
    wanted->box = window;
    return FALSE;
  }
  return TRUE;
}

std::string WindowText(HWND window) {
  std::vector<char> text(4096, '\0');
  ::GetWindowTextA(window, text.data(), static_cast<int>(text.size()));
  return text.data();
}

// Answers every box of the process until it ends; false when it does not end
// in time.
bool AnswerNotices(HANDLE process, DWORD processId) {
  for (DWORD waited = 0; waited < kLongestRun; waited += kLookAgain) {
    if (::WaitForSingleObject(process, kLookAgain) == WAIT_OBJECT_0) {
      return true;
    }
    BoxSearch search{processId, nullptr};
    ::EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    if (search.box == nullptr) {
      continue;
    }
    const HWND text = ::GetDlgItem(search.box, kMessageBoxTextId);
    std::printf("notice %s: %s\n", WindowText(search.box).c_str(),
                text != nullptr ? WindowText(text).c_str() : "");
    const bool waiting = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    std::printf("%s\n", waiting ? "waiting" : "not waiting");
    std::fflush(stdout);
    ::SendMessageA(search.box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(search.box, IDOK)));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bool answer = argc == 3 && std::string(argv[1]) == "--answer-notices";
  std::string argumentText;
  if ((argc != 2 && !answer) || !ArgumentTextFromEnvironment(argumentText)) {
    std::fputs("usage: SCHEDCONV_ARGUMENT_TEXT=<text> host-launcher [--answer-notices] <program>\n",
               stderr);
    return kNotStarted;
  }
  const std::string program = argv[argc - 1];
  std::string commandLine = "\"" + program + "\" " + argumentText;
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (::CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &started) == 0) {
    std::fprintf(stderr, "cannot start %s: error %lu\n", program.c_str(), ::GetLastError());
    return kNotStarted;
  }
  const schedconv::test::OwnedHandle process(started.hProcess);
  const schedconv::test::OwnedHandle thread(started.hThread);
  if (answer && !AnswerNotices(process.Get(), started.dwProcessId)) {
    std::puts("did not end");
    ::TerminateProcess(process.Get(), kNotStarted);
    return kNotStarted;
  }
  DWORD exitCode = kNotStarted;
  if (::WaitForSingleObject(process.Get(), INFINITE) == WAIT_FAILED ||
      ::GetExitCodeProcess(process.Get(), &exitCode) == 0) {
    return kNotStarted;
  }
  if (answer) {
    std::printf("ended %lu\n", exitCode);
  }
  return static_cast<int>(exitCode);
}
