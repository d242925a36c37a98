/*
 * Starts a program as a separate process, with its output appended to a file and its input from
 * /dev/null, then tracks it until it has been reaped. The constructor builds argv and the
 * environment before fork, so the child only redirects, changes directory and calls execve.
 * Running() polls with WNOHANG and records the outcome once in end_. Wait, Signal and the
 * destructor all go through Running(), so a reaped child is never signalled or waited on again.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kvt::test {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& workDir, const std::string& outputFile,
                           const std::vector<std::string>& extraEnv) {
    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls are allowed in a threaded parent.
    std::vector<std::string> argStrings;
    argStrings.push_back(program);
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers point into argStrings, which must outlive the execve call and so is kept alive
    // to the end of the constructor.
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        for (const std::string& x : extraEnv)
            if (entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
        if (!replaced) envStrings.push_back(entry);
    }
    envStrings.insert(envStrings.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    // O_CLOEXEC closes this descriptor at exec, but the dup2 copies on stdout and stderr stay
    // open; O_APPEND keeps earlier output in the file.
    const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0) throw std::runtime_error("cannot open " + outputFile);
    pid_ = ::fork();
    if (pid_ == 0) {
        // Exit status 126 marks a working directory the child could not enter; 127 below marks a
        // failed execve.
        if (::chdir(workDir.c_str()) != 0) ::_exit(126);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out);
    // Thrown only after the descriptor is closed, so a failed fork leaks nothing.
    if (pid_ < 0) throw std::runtime_error("fork failed for " + program);
}

ChildProcess::~ChildProcess() noexcept {
    if (Running()) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

bool ChildProcess::Running() {
    if (end_.finished || pid_ <= 0) return false;
    int status = 0;
    // Any result other than 0, including a waitpid error, marks the child finished; an error
    // leaves both exited and signal at their defaults.
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    end_.finished = true;
    if (r == pid_ && WIFEXITED(status)) {
        end_.exited = true;
        end_.exitCode = WEXITSTATUS(status);
    } else if (r == pid_ && WIFSIGNALED(status)) {
        end_.signal = WTERMSIG(status);
    }
    return false;
}

ChildEnd ChildProcess::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
        // On timeout, a default ChildEnd is returned (finished false) and the child keeps running;
        // it is polled every 20 ms.
        if (std::chrono::steady_clock::now() >= deadline) return ChildEnd{};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return end_;
}

void ChildProcess::Signal(int sig) {
    if (Running()) ::kill(pid_, sig);
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    // If the file cannot be opened, the insertion fails and the result is an empty string.
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace kvt::test
