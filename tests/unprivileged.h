#pragma once

// Permissions stop an ordinary user but not root, and CI runs the tests as root. A test of what
// a user can't read or write runs its checks through run_unprivileged: as they are for an
// ordinary user, and in a child that has dropped to `nobody` for root.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <system_error>

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

namespace test_support {

#ifndef _WIN32
namespace detail {

inline void give_tree_to(const std::filesystem::path& root, uid_t user, gid_t group) {
    std::error_code error;
    ::lchown(root.c_str(), user, group);
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        ::lchown(it->path().c_str(), user, group);
    }
}

}  // namespace detail
#endif

// Runs `checks` without root's privileges. The folders in `owned` (the test's temporary
// folders) are handed to the unprivileged user first, so it can set their permissions and
// write inside; everything created there stays removable by the test process. The test is
// skipped only when root has no unprivileged user to become.
inline void run_unprivileged(std::initializer_list<std::filesystem::path> owned,
                             const std::function<void()>& checks) {
#ifdef _WIN32
    static_cast<void>(owned);
    checks();
#else
    if (::geteuid() != 0) {
        checks();
        return;
    }
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || nobody->pw_uid == 0) {
        GTEST_SKIP() << "running as root, and there is no user `nobody` to drop to";
    }
    const uid_t user = nobody->pw_uid;
    const gid_t group = nobody->pw_gid;
    std::fflush(nullptr);  // the child must not print the parent's buffered output again
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << "fork failed";
    if (child == 0) {
        for (const auto& folder : owned) detail::give_tree_to(folder, user, group);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
            ::setresuid(user, user, user) != 0) {
            std::fprintf(stderr, "could not drop to the user nobody\n");
            std::_Exit(2);
        }
        for (const auto& folder : owned) {
            if (::access(folder.c_str(), R_OK | W_OK | X_OK) != 0) {
                std::fprintf(stderr, "nobody can't reach %s; set TMPDIR to a folder it can\n",
                             folder.c_str());
                std::_Exit(3);
            }
        }
        checks();
        std::fflush(nullptr);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the checks run as nobody failed (exit status " << status << "); see above";
#endif
}

}  // namespace test_support
