// Runs the built executable as a child process with a given environment and standard input, for tests.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

struct Outcome {
  int status = -1;  // the exit status, or -1 when the process did not exit by itself
  std::string out;
  std::string err;
};

inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs `program` with `args`, an environment of only `env`, and `input` on its standard input (from /dev/null
// when there is none); `scratch` receives the captured output files. Kills the child after `limit`.
inline Outcome run_process(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env, const std::optional<std::string>& input,
                           const std::filesystem::path& scratch,
                           std::chrono::milliseconds limit = std::chrono::seconds(20),
                           const std::function<void(pid_t)>& while_running = {}) {
  const auto out_path = scratch / "stdout.txt", err_path = scratch / "stderr.txt";
  int in_pipe[2] = {-1, -1};
  if (input && ::pipe(in_pipe) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    int in_fd = input ? in_pipe[0] : ::open("/dev/null", O_RDONLY);
    ::dup2(in_fd, 0);
    if (input) ::close(in_pipe[1]);
    ::dup2(::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    ::dup2(::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    std::vector<std::string> env_text;
    for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  if (input) {
    ::close(in_pipe[0]);
    std::size_t done = 0;
    while (done < input->size()) {
      ssize_t n = ::write(in_pipe[1], input->data() + done, input->size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(in_pipe[1]);
  }
  if (while_running) while_running(pid);
  Outcome o;
  int wstatus = 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &wstatus, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(wstatus)) o.status = WEXITSTATUS(wstatus);
  o.out = read_file(out_path);
  o.err = read_file(err_path);
  return o;
}

}  // namespace test_support
