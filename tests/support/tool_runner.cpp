/*
 * Starts a command as a child process, collects its output, error output and exit status under a
 * time limit, and prepares the surroundings for such runs. runTool joins limits, the switch of
 * user, the tool and its arguments into one argument vector, spawns it, reads or waits, reaps the
 * child and fills a ToolRun. Standard output passes through a pipe or the caller's descriptor,
 * standard error through an unlinked file read after the end. unprivilegedRunPossible goes through
 * runTool for a trial run, so both depend on the same lookup of the user and of setpriv.
 */
#include "support/tool_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>

#ifndef TORVANE_DEFAULT_COMMAND
#error "the build passes the path of the built tool as TORVANE_DEFAULT_COMMAND"
#endif

extern char** environ;

namespace torvane::testing {

namespace {

struct UnprivilegedUser {
  uid_t uid;
  gid_t gid;
};

// "nobody", in the group "nogroup" where the system has one.
bool findUnprivilegedUser(UnprivilegedUser& user) {
  const passwd* account = getpwnam("nobody");
  if (!account) return false;
  user.uid = account->pw_uid;
  const group* nogroup = getgrnam("nogroup");
  user.gid = nogroup ? nogroup->gr_gid : account->pw_gid;
  return true;
}

// Walks the PATH entries in order and answers the first executable match, or an empty string. With
// "/usr/bin:/bin", begin and end go 0 and 8, then 9 and 13; begin then becomes 14, past the size
// of 13, and the loop ends.
std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  size_t begin = 0;
  while (begin <= folders.size()) {
    size_t end = folders.find(':', begin);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(begin, end - begin) + "/" + name;
    if (end > begin && access(candidate.c_str(), X_OK) == 0) return candidate;
    begin = end + 1;
  }
  return {};
}

bool runningAsRoot() { return geteuid() == 0; }

// Reads the child's standard output until it closes it or the time is up.
bool readUntilClosed(int fd, std::string& out, int timeoutSeconds) {
  // One deadline covers the whole read, so a child that keeps printing cannot stretch it; the
  // steady clock ignores changes to the system time.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  char buffer[65536];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Less than a millisecond left rounds down to 0 and counts as time up, the one case that
    // answers false.
    if (left.count() <= 0) return false;
    pollfd wanted = {fd, POLLIN, 0};
    int ready = poll(&wanted, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) return true;
    if (ready <= 0) continue;
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) out.append(buffer, static_cast<size_t>(got));
    else if (got == 0 || errno != EINTR) return true;
  }
}

// Waits for the child to end, up to the time limit; false when it did not.
bool waitForExit(pid_t pid, int& status, int timeoutSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    // WNOHANG makes waitpid answer 0 while the child still runs. Once it answers pid the child is
    // reaped, so the caller must not wait for it again.
    pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid || (ended < 0 && errno != EINTR)) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    usleep(2000);
  }
}

// Reads from offset 0 with pread because the child's copy of the descriptor shares this one's file
// position, which its writes have left at the end.
std::string readWhole(int fd) {
  std::string text;
  char buffer[65536];
  ssize_t got;
  off_t at = 0;
  while ((got = pread(fd, buffer, sizeof buffer, at)) > 0) {
    text.append(buffer, static_cast<size_t>(got));
    at += got;
  }
  return text;
}

// A file for the child's standard error, already unlinked: nothing is left
// behind however the run ends.
int openErrorFile() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  std::string pattern = (error ? std::filesystem::path("/tmp") : folder) / "torvane-stderr-XXXXXX";
  // mkostemp writes the chosen name into pattern itself, so the unlink below removes the right
  // file; its contents live on until the last descriptor closes.
  int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) unlink(pattern.c_str());
  return fd;
}

// Wine reads the command line's bytes, and spells file names, in the
// encoding of the locale: UTF-8, as the tests write names. C.UTF-8 is part of
// every glibc system, so no locale needs installing.
constexpr const char kWineLocale[] = "LC_ALL=C.UTF-8";

bool startsWine(const std::vector<std::string>& command) {
  return !command.empty() &&
         std::filesystem::path(command[0]).filename().string().find("wine") != std::string::npos;
}

// The tests' own environment, with the locale a Wine run needs.
std::vector<char*> environmentFor(const std::vector<std::string>& tool) {
  // The entries are borrowed pointers, not copies, so the environment must stay unchanged until
  // the spawn. An inherited LC_ALL is left out for Wine so that the one appended below has no
  // rival.
  std::vector<char*> environment;
  bool wine = startsWine(tool);
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (!wine || std::strncmp(*entry, "LC_ALL=", 7) != 0) environment.push_back(*entry);
  if (wine) environment.push_back(const_cast<char*>(kWineLocale));
  environment.push_back(nullptr);
  return environment;
}

}  // namespace

std::vector<std::string> toolCommand() {
  const char* configured = std::getenv("TORVANE_COMMAND");
  std::vector<std::string> command;
  std::string_view rest = configured ? configured : "";
  while (!rest.empty()) {
    size_t space = rest.find(' ');
    std::string_view part = rest.substr(0, space);
    if (!part.empty()) command.emplace_back(part);
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  }
  if (command.empty()) command = nativeToolCommand();
  return command;
}

std::vector<std::string> nativeToolCommand() { return {TORVANE_DEFAULT_COMMAND}; }

bool toolIsWindowsBuild() {
  const char* configured = std::getenv("TORVANE_COMMAND");
  return configured && std::strstr(configured, "wine") != nullptr;
}

std::string consoleText(std::string_view text) { return std::string(text); }

ToolRun runTool(const std::vector<std::string>& arguments, const ToolRunOptions& options) {
  ToolRun run;
  // Order matters: limits, setpriv, tool, arguments, each program starting what follows it.
  std::vector<std::string> command = options.limits;
  if (options.asUnprivilegedUser && runningAsRoot()) {
    UnprivilegedUser user;
    std::string setpriv = findProgram("setpriv");
    if (!findUnprivilegedUser(user) || setpriv.empty()) {
      run.failure = "cannot run as an unprivileged user (no user nobody or no setpriv)";
      return run;
    }
    // --clear-groups drops root's supplementary groups, which could otherwise still open files to
    // the tool.
    command.insert(command.end(), {setpriv, "--reuid=" + std::to_string(user.uid),
                                   "--regid=" + std::to_string(user.gid), "--clear-groups"});
  }
  // Kept apart from command, whose first word may be a limits program or setpriv, so
  // environmentFor can recognise Wine.
  const std::vector<std::string> tool = options.command.empty() ? toolCommand() : options.command;
  for (const std::string& part : tool) command.push_back(part);
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers are taken after command is complete, since adding to it later could move the
  // strings.
  for (std::string& part : command) argv.push_back(part.data());
  argv.push_back(nullptr);

  int errorFd = openErrorFile();
  const bool captured = options.outputFd < 0;
  int outputPipe[2] = {-1, -1};
  if (errorFd < 0 || (captured && pipe2(outputPipe, O_CLOEXEC) != 0)) {
    run.failure = std::string("cannot set up the tool's output: ") + std::strerror(errno);
    if (errorFd >= 0) close(errorFd);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The dup2 copies lose the close-on-exec flag, so the child keeps 0, 1 and 2 while the original
  // descriptors opened here close at exec.
  posix_spawn_file_actions_adddup2(&actions, captured ? outputPipe[1] : options.outputFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errorFd, 2);
  if (!options.workingDirectory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
  pid_t pid = -1;
  std::vector<char*> environment = environmentFor(tool);
  // Returns an error number instead of setting errno, hence strerror(spawned) below.
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end, or the read below would not see the end of the output.
  if (captured) close(outputPipe[1]);
  if (spawned != 0) {
    run.failure = "cannot start " + command[0] + ": " + std::strerror(spawned);
    if (captured) close(outputPipe[0]);
    close(errorFd);
    return run;
  }

  // The callback runs before the time limit starts and before output is read, so a captured tool
  // can block on a full pipe meanwhile.
  if (options.whileRunning) options.whileRunning(static_cast<int>(pid));
  int status = 0;
  bool finished = false;
  if (captured) {
    finished = readUntilClosed(outputPipe[0], run.output, options.timeoutSeconds);
    close(outputPipe[0]);
  } else {
    finished = waitForExit(pid, status, options.timeoutSeconds);
  }
  if (!finished) kill(pid, SIGKILL);
  // waitForExit has already reaped a child that ended in time; the other paths must reap it here
  // and fetch status.
  if (captured || !finished) {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (!finished)
    run.failure = "timed out after " + std::to_string(options.timeoutSeconds) + " seconds";
  else if (WIFEXITED(status))
    run.exitStatus = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) {
    run.signal = WTERMSIG(status);
    run.failure = "ended by signal " + std::to_string(WTERMSIG(status));
  }
  run.errorOutput = readWhole(errorFd);
  close(errorFd);
  return run;
}

bool unprivilegedRunPossible(std::string* whyNot) {
  auto refuse = [&](std::string reason) {
    if (whyNot) *whyNot = std::move(reason);
    return false;
  };
  if (!runningAsRoot()) return true;
  if (toolIsWindowsBuild())
    return refuse("Wine runs the tool only as the owner of its prefix, here root, whom "
                  "permission bits do not stop; the Windows counterpart, the read-only "
                  "attribute, is tested on the executable instead");
  UnprivilegedUser user;
  if (!findUnprivilegedUser(user)) return refuse("running as root and there is no user nobody");
  if (findProgram("setpriv").empty())
    return refuse("running as root and setpriv is not installed to drop root");
  // The tool itself must be reachable and runnable by that user.
  ToolRunOptions options;
  options.workingDirectory = "/";
  options.asUnprivilegedUser = true;
  ToolRun trial = runTool({}, options);
  if (trial.exitStatus != 0)
    return refuse("the tool does not run as the user nobody: " +
                  (trial.failure.empty() ? "status " + std::to_string(trial.exitStatus) + " " +
                                               trial.errorOutput
                                         : trial.failure));
  return true;
}

bool grantUnprivilegedAccess(const std::filesystem::path& path) {
  if (!runningAsRoot()) return true;
  UnprivilegedUser user;
  if (!findUnprivilegedUser(user)) return false;
  // lchown changes a symbolic link itself, not the file it points to.
  bool granted = lchown(path.c_str(), user.uid, user.gid) == 0;
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) return granted;
  // A failed lchown is remembered while the walk goes on; the error_code forms report a folder
  // that cannot be read instead of throwing.
  for (auto it = std::filesystem::recursive_directory_iterator(path, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    granted = lchown(it->path().c_str(), user.uid, user.gid) == 0 && granted;
  return granted && !error;
}

size_t openOnePagePipe(int ends[2], size_t room) {
  constexpr size_t kPage = 4096;
  if (pipe2(ends, O_CLOEXEC) != 0) return 0;
  // For room 100 the filler is 4096 - 100 = 3996 bytes. A room of 4096 or more leaves no filler
  // and ends in the refusal below.
  const std::string filler(room < kPage ? kPage - room : 0, 'f');
  // The kernel answers the size it really set, which may be rounded up, so anything but 4096 is
  // refused.
  if (filler.empty() || fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(kPage)) != kPage ||
      write(ends[1], filler.data(), filler.size()) != static_cast<ssize_t>(filler.size())) {
    close(ends[0]);
    close(ends[1]);
    return 0;
  }
  return filler.size();
}

}  // namespace torvane::testing
