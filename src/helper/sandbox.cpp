/*
 * Confines the calling thread, and the threads it later starts, step by step: privileges,
 * capabilities, file paths, then system calls. EnterSandbox runs the steps in that order, since
 * the later ones rely on the earlier and the final filter shuts out calls the others need.
 * ReadablePaths supplies the files that the path rules leave open. A failed step throws, except
 * that a kernel without Landlock is reported in the result.
 */
#include "helper/sandbox.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/landlock.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include "core/environment.h"
#include "core/errors.h"
#include "core/file_descriptor.h"

// Debian 12's kernel headers predate it; the kernel knows it from the third version on.
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif

namespace corvane::helper {

namespace {

// Reads errno on entry, so nothing that may change it should come between a failed system call and
// this.
[[noreturn]] void Fail(const std::string& step) {
    throw CorvaneError("The network helper cannot confine itself (" + step + "): " + std::strerror(errno));
}

void DropCapabilities() {
    // EINVAL means the kernel does not know this option, and then there is no ambient set to
    // clear.
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) Fail("ambient capabilities");
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 splits the 64 capability bits over two structs of 32, so both must be read and
    // cleared.
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) Fail("reading capabilities");
    bool none = true;
    for (const auto& set : data) none = none && set.effective == 0 && set.permitted == 0 && set.inheritable == 0;
    // Nothing to drop (the packaged unit grants none and forbids capset itself).
    if (none) return;
    header = {_LINUX_CAPABILITY_VERSION_3, 0};
    for (auto& set : data) set = {};
    if (syscall(SYS_capset, &header, data) != 0) Fail("capabilities");
}

// Read access to each path that exists; every other file access is refused.
bool ConfinePaths() {
    // With a null attribute and this flag the call creates nothing and returns the Landlock
    // version, or -1 when Landlock is absent or switched off.
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1) return false;
    // Landlock refuses a right listed here unless a rule grants it, and leaves an unlisted right
    // alone. A right missing from this list would therefore stay open on every path.
    std::uint64_t handled = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_READ_FILE |
                            LANDLOCK_ACCESS_FS_READ_DIR | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                            LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                            LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK |
                            LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
    // A kernel rejects a ruleset that names rights it does not know, so the newer ones are added
    // by version: version 1 gets neither, version 2 gets REFER, version 3 gets both.
    if (abi >= 2) handled |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3) handled |= LANDLOCK_ACCESS_FS_TRUNCATE;
    landlock_ruleset_attr attr{};
    attr.handled_access_fs = handled;
    UniqueFd ruleset(static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0)));
    if (!ruleset) Fail("path rules");
    for (const auto& path : ReadablePaths()) {
        // O_PATH gives a handle that names the file without opening it for reading, which is
        // enough for a rule. A path that cannot be opened gets no rule and so stays refused.
        UniqueFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
        if (!fd) continue;
        const bool folder = std::filesystem::is_directory(path);
        landlock_path_beneath_attr rule{};
        // READ_DIR may be granted on a folder only; the kernel rejects such a rule for a plain
        // file.
        rule.allowed_access = LANDLOCK_ACCESS_FS_READ_FILE | (folder ? LANDLOCK_ACCESS_FS_READ_DIR : 0);
        // NSS modules are mapped executable when a lookup first needs them.
        if (path.filename().string().rfind("lib", 0) == 0) rule.allowed_access |= LANDLOCK_ACCESS_FS_EXECUTE;
        rule.parent_fd = fd.Get();
        if (syscall(SYS_landlock_add_rule, ruleset.Get(), LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0)
            Fail("path rule for " + path.string());
    }
    // Takes effect from here on and cannot be undone. Without CAP_SYS_ADMIN the kernel demands the
    // no-new-privileges mark that EnterSandbox sets first.
    if (syscall(SYS_landlock_restrict_self, ruleset.Get(), 0) != 0) Fail("path confinement");
    return true;
}

// scmp_filter_ctx is a plain void pointer, so the unique_ptr needs this to release it. Releasing
// the context does not remove a filter already loaded into the kernel.
struct FilterDeleter {
    void operator()(scmp_filter_ctx ctx) const { seccomp_release(ctx); }
};

void Allow(scmp_filter_ctx ctx, int syscall) {
    if (seccomp_rule_add(ctx, SCMP_ACT_ALLOW, syscall, 0) != 0) Fail("allowing a system call");
}

// A nonzero argCount adds exactly one comparison, whatever its value. The call then fails with
// EPERM and the process lives on.
void Refuse(scmp_filter_ctx ctx, int syscall, unsigned argCount = 0, scmp_arg_cmp arg = {}) {
    const int rc = argCount == 0 ? seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), syscall, 0)
                                 : seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), syscall, 1, arg);
    if (rc != 0) Fail("refusing a system call");
}

// What glibc, libcurl, OpenSSL, GnuTLS and the resolver use for a lookup and a TLS session.
constexpr int kAllowed[] = {
    SCMP_SYS(read), SCMP_SYS(write), SCMP_SYS(readv), SCMP_SYS(writev), SCMP_SYS(pread64), SCMP_SYS(close),
    SCMP_SYS(fstat), SCMP_SYS(newfstatat), SCMP_SYS(statx), SCMP_SYS(stat), SCMP_SYS(lstat), SCMP_SYS(lseek),
    SCMP_SYS(mmap), SCMP_SYS(munmap), SCMP_SYS(mprotect), SCMP_SYS(mremap), SCMP_SYS(brk), SCMP_SYS(madvise),
    SCMP_SYS(rt_sigaction), SCMP_SYS(rt_sigprocmask), SCMP_SYS(rt_sigreturn), SCMP_SYS(sigaltstack),
    SCMP_SYS(futex), SCMP_SYS(clone), SCMP_SYS(clone3), SCMP_SYS(set_robust_list), SCMP_SYS(rseq),
    SCMP_SYS(set_tid_address), SCMP_SYS(exit), SCMP_SYS(exit_group), SCMP_SYS(getpid), SCMP_SYS(gettid),
    SCMP_SYS(tgkill), SCMP_SYS(getrandom), SCMP_SYS(clock_gettime), SCMP_SYS(clock_getres),
    SCMP_SYS(clock_nanosleep), SCMP_SYS(nanosleep), SCMP_SYS(gettimeofday), SCMP_SYS(time), SCMP_SYS(poll),
    SCMP_SYS(ppoll), SCMP_SYS(select), SCMP_SYS(pselect6), SCMP_SYS(epoll_create1), SCMP_SYS(epoll_ctl),
    SCMP_SYS(epoll_wait), SCMP_SYS(epoll_pwait), SCMP_SYS(socket), SCMP_SYS(connect), SCMP_SYS(bind),
    SCMP_SYS(getsockopt), SCMP_SYS(setsockopt), SCMP_SYS(getsockname), SCMP_SYS(getpeername), SCMP_SYS(sendto),
    SCMP_SYS(recvfrom), SCMP_SYS(sendmsg), SCMP_SYS(recvmsg), SCMP_SYS(sendmmsg), SCMP_SYS(recvmmsg),
    SCMP_SYS(shutdown), SCMP_SYS(socketpair), SCMP_SYS(pipe2), SCMP_SYS(eventfd2), SCMP_SYS(dup), SCMP_SYS(dup3),
    SCMP_SYS(fcntl), SCMP_SYS(ioctl), SCMP_SYS(access), SCMP_SYS(faccessat), SCMP_SYS(faccessat2),
    SCMP_SYS(readlink), SCMP_SYS(readlinkat), SCMP_SYS(getdents64), SCMP_SYS(uname), SCMP_SYS(getuid),
    SCMP_SYS(geteuid), SCMP_SYS(getgid), SCMP_SYS(getegid), SCMP_SYS(prlimit64), SCMP_SYS(getrlimit),
    SCMP_SYS(sched_getaffinity), SCMP_SYS(sched_yield), SCMP_SYS(getcwd), SCMP_SYS(membarrier),
    SCMP_SYS(getrusage), SCMP_SYS(sysinfo),
#ifdef CORVANE_HELPER_SANITIZED
    // The sanitizers' reports and the leak check at exit (which stops the threads by ptrace).
    SCMP_SYS(prctl), SCMP_SYS(ptrace), SCMP_SYS(wait4), SCMP_SYS(waitid), SCMP_SYS(getppid), SCMP_SYS(kill),
    SCMP_SYS(arch_prctl), SCMP_SYS(mlock), SCMP_SYS(munlock), SCMP_SYS(getpgid),
#endif
};

void FilterSystemCalls() {
    // The default action is to kill the process, so a call that a library newly needs must be
    // added to kAllowed or it ends the helper.
    std::unique_ptr<void, FilterDeleter> ctx(seccomp_init(SCMP_ACT_KILL_PROCESS));
    if (!ctx) Fail("system call filter");
    for (const int call : kAllowed) Allow(ctx.get(), call);
    // Refused with an error the helper can report, rather than killed: exec, and opens for writing.
    Refuse(ctx.get(), SCMP_SYS(execve));
    Refuse(ctx.get(), SCMP_SYS(execveat));
    constexpr unsigned kWriting[] = {O_WRONLY, O_RDWR, O_CREAT, O_TRUNC, O_APPEND};
    // A masked comparison matches only when the whole mask is set, so "any of these flags" takes
    // one rule per flag. O_WRONLY | O_CREAT | O_TRUNC matches three of them and is refused. The
    // flags are argument 2 of openat but argument 1 of open.
    for (const unsigned flag : kWriting) {
        Refuse(ctx.get(), SCMP_SYS(openat), 1, SCMP_A2(SCMP_CMP_MASKED_EQ, flag, flag));
        Refuse(ctx.get(), SCMP_SYS(open), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, flag, flag));
    }
    Refuse(ctx.get(), SCMP_SYS(creat));
    constexpr unsigned kAnyWriting = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;
    // The counterpart of the rules above: an open is allowed when none of the five flags is set.
    // O_RDONLY | O_CLOEXEC masks to 0 and passes. An open matching neither group would fall to the
    // default and kill the helper.
    if (seccomp_rule_add(ctx.get(), SCMP_ACT_ALLOW, SCMP_SYS(openat), 1,
                         SCMP_A2(SCMP_CMP_MASKED_EQ, kAnyWriting, 0)) != 0 ||
        seccomp_rule_add(ctx.get(), SCMP_ACT_ALLOW, SCMP_SYS(open), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, kAnyWriting, 0)) !=
            0)
        Fail("allowing reads");
    if (seccomp_load(ctx.get()) != 0) Fail("loading the system call filter");
}

}  // namespace

std::vector<std::filesystem::path> ReadablePaths() {
    std::vector<std::filesystem::path> paths = {
        "/etc/ssl",          "/usr/share/ca-certificates", "/usr/lib/ssl",  "/etc/resolv.conf",
        "/etc/hosts",        "/etc/nsswitch.conf",         "/etc/gai.conf", "/etc/host.conf",
        "/etc/services",     "/etc/ld.so.cache",           "/run/systemd/resolve"};
    if (const auto extra = env::CaBundle()) paths.push_back(*extra);
    std::error_code ec;
    // These folders are not made readable themselves; only the matching modules in them are. The
    // listing therefore has to happen before the path rules apply.
    for (const char* folder : {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib64", "/usr/lib"}) {
        // With the error code given, a folder that cannot be opened yields an empty loop instead
        // of an exception. Where one folder links to another a module is listed twice, which only
        // repeats its rule.
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("libnss_", 0) == 0 || name.rfind("libresolv", 0) == 0) paths.push_back(entry.path());
        }
    }
#ifdef CORVANE_HELPER_SANITIZED
    paths.emplace_back("/proc/self");  // the sanitizers read the memory map for a report
#endif
    return paths;
}

SandboxReport EnterSandbox() {
    SandboxReport report;
    // Comes first because an unprivileged process may load neither Landlock rules nor a system
    // call filter without it.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) Fail("no new privileges");
    DropCapabilities();
    report.pathsConfined = ConfinePaths();
    // Has to be last: the capset and Landlock calls made above are not in kAllowed and would end
    // the process.
    FilterSystemCalls();
    return report;
}

}  // namespace corvane::helper
