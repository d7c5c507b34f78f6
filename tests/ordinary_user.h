// Runs a test body as an ordinary user. Permission checks do not apply to root, so a case about
// a file that cannot be opened proves nothing as root; there the body runs in a child process
// that has given up root for the "nobody" user, and its failures fail the test.
#pragma once
#include <functional>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

inline void run_as_ordinary_user(const std::function<void()>& body)
{
    if (::geteuid() != 0) {
        body();
        return;
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << "fork";
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
        ::setenv("TMPDIR", "/tmp", 1);  // a folder the user can write in
        body();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the body ended by a signal";
    EXPECT_NE(WEXITSTATUS(status), 2) << "could not give up root";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the body failed as an ordinary user (its messages are above)";
}
