// Opens pages and files with the desktop's opener, started directly (no shell reads the target)
// in a grandchild, so the program neither waits for it nor leaves a zombie behind.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "platform/launcher/launcher.h"

namespace {
std::function<bool(const std::string&)> gHook;
}

void platSetOpenHook(std::function<bool(const std::string&)> hook) { gHook = std::move(hook); }

bool platOpenExternal(const std::string& target)
{
    if (gHook)
        return gHook(target);
    if (target.empty() || target[0] == '-')
        return false;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return false;
    }
    if (child == 0) {
        // The child forks the opener and leaves at once; the opener's exec failure is written
        // to the pipe (a successful exec closes it).
        close(pipeFds[0]);
        const pid_t opener = fork();
        if (opener == 0) {
            char* const argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(target.c_str()), nullptr};
            execvp("xdg-open", argv);
            const char failed = 1;
            ssize_t ignored = write(pipeFds[1], &failed, 1);
            (void)ignored;
            _exit(127);
        }
        _exit(opener < 0 ? 1 : 0);
    }
    close(pipeFds[1]);
    int status = 0;
    waitpid(child, &status, 0);
    char failed = 0;
    const ssize_t n = read(pipeFds[0], &failed, 1);
    close(pipeFds[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || n > 0) {
        std::printf("[launcher] could not start xdg-open\n");
        return false;
    }
    return true;
}
