/*
 * Runs a Python interpreter as a child process, with pipes for stdin, stdout and stderr, and
 * collects its output under a time limit. runPythonCode and runPythonScript only build the
 * argument list and hand it to runProcess. The list is the interpreter from
 * SERIENMAIL_TEST_PYTHON, then either "-c code" or the script path, then the extra arguments.
 * runProcess forks, execs, and drives all three pipes from one poll loop, so a large input and a
 * large output cannot block each other.
 */
#include "PythonRunner.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

PythonResult runProcess(const std::vector<std::string>& argv, const std::string& input,
                        int timeoutSeconds) {
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // After dup2 only descriptors 0, 1 and 2 stay open in the child. A leftover write end of
        // the stdin pipe would keep the child's stdin from ever reaching end of file.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            ::close(fd);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The parent closes the child's ends so that reads on out and err see end of file once the
    // child exits. Non-blocking stdin lets a write take only what the pipe buffer holds. Ignoring
    // SIGPIPE process-wide makes a write to an exited child fail rather than kill the test
    // process.
    int inFd = in[1], outFd = out[0], errFd = err[0];
    ::fcntl(inFd, F_SETFL, O_NONBLOCK);
    ::signal(SIGPIPE, SIG_IGN);

    PythonResult result;
    size_t written = 0;
    // With no input, stdin is closed at once, so the child sees end of file without any write.
    if (input.empty())
        closeFd(inFd);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    // The loop ends once both output pipes are closed. stdin may still be open then and is closed
    // after the loop.
    while (outFd >= 0 || errFd >= 0) {
        // On timeout the child is killed. waitpid below reaps it, and the exit code becomes -1
        // because the child did not exit normally.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            result.err += "\n[killed: time limit of the Python run exceeded]";
            break;
        }
        pollfd fds[3];
        int n = 0;
        auto add = [&](int fd, short events) {
            if (fd >= 0)
                fds[n++] = pollfd{fd, events, 0};
        };
        add(outFd, POLLIN);
        add(errFd, POLLIN);
        add(inFd, POLLOUT);
        ::poll(fds, n, 100);
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == inFd) {
                ssize_t w = ::write(inFd, input.data() + written, input.size() - written);
                if (w > 0)
                    written += static_cast<size_t>(w);
                // A failed write or a fully written input closes stdin, which gives the child end
                // of file.
                if (w < 0 || written == input.size())
                    closeFd(inFd);
                continue;
            }
            char buf[65536];
            // Any readiness, including a hang-up, leads to a read. A result of 0 or an error
            // closes that pipe, so it leaves later polls.
            ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
            std::string& target = fds[i].fd == outFd ? result.out : result.err;
            if (r > 0)
                target.append(buf, static_cast<size_t>(r));
            else
                closeFd(fds[i].fd == outFd ? outFd : errFd);
        }
    }
    closeFd(inFd);
    closeFd(outFd);
    closeFd(errFd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal, the timeout kill included, reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace

std::string testScriptPath(const std::string& scriptName) {
    return std::string(SERIENMAIL_TEST_SCRIPTS) + "/" + scriptName;
}

PythonResult runPythonCode(const std::string& code, const std::string& input,
                           const std::vector<std::string>& args, int timeoutSeconds) {
    std::vector<std::string> argv{SERIENMAIL_TEST_PYTHON, "-c", code};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, input, timeoutSeconds);
}

PythonResult runPythonScript(const std::string& scriptName, const std::string& input,
                             const std::vector<std::string>& args, int timeoutSeconds) {
    std::vector<std::string> argv{SERIENMAIL_TEST_PYTHON, testScriptPath(scriptName)};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, input, timeoutSeconds);
}
