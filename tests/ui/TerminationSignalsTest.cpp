#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTest>
#include <csignal>

#include "platform/qt/TerminationSignals.h"

namespace {

// As kill(1) sends it: the signal comes from another process.
void SendFromAnotherProcess(int number) {
  const pid_t target = getpid();
  const pid_t sender = fork();
  if (sender == 0) {
    kill(target, number);
    _exit(0);
  }
  waitpid(sender, nullptr, 0);
}

TEST(TerminationSignals, ASignalIsServedFromTheEventLoopNotWhereItInterrupts) {
  for (int number : {SIGTERM, SIGQUIT, SIGUSR1, SIGPIPE, SIGSEGV, SIGABRT, SIGRTMIN}) {
    int served = 0;
    TerminationSignals ending([&] { ++served; });
    SendFromAnotherProcess(number);
    EXPECT_EQ(served, 0) << "served inside the handler, signal " << number;
    EXPECT_TRUE(QTest::qWaitFor([&] { return served == 1; })) << "signal " << number;
  }
}

// As nohup starts a program: SIGHUP ignored, and a parent may have ignored SIGPIPE as well.
TEST(TerminationSignals, ASignalIgnoredAtStartStaysIgnoredWhileTheOthersAreServed) {
  for (int number : {SIGHUP, SIGPIPE}) {
    struct sigaction ignore {
    }, before{}, now{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(number, &ignore, &before), 0);
    {
      int served = 0;
      TerminationSignals ending([&] { ++served; });
      ASSERT_EQ(sigaction(number, nullptr, &now), 0);
      EXPECT_EQ(now.sa_handler, SIG_IGN) << "signal " << number;
      SendFromAnotherProcess(number);
      EXPECT_FALSE(QTest::qWaitFor([&] { return served > 0; }, 300)) << "signal " << number;
      SendFromAnotherProcess(SIGTERM);
      EXPECT_TRUE(QTest::qWaitFor([&] { return served == 1; })) << "with " << number << " ignored";
    }
    ASSERT_EQ(sigaction(number, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN) << "signal " << number << " once it went";
    sigaction(number, &before, nullptr);
  }
}

TEST(TerminationSignals, AGenuineFaultKeepsItsDefaultAction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        TerminationSignals ending([] {});
        volatile int* nowhere = nullptr;
        *nowhere = 1;
      },
      testing::KilledBySignal(SIGSEGV), "");
  EXPECT_EXIT(
      {
        TerminationSignals ending([] {});
        std::abort();
      },
      testing::KilledBySignal(SIGABRT), "");
}

TEST(TerminationSignals, TheActionsBeforeComeBackWhenItGoes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // The test program's own application has taken the signals already.
        std::signal(SIGUSR1, SIG_DFL);
        {
          TerminationSignals ending([] {});
        }
        raise(SIGUSR1);
      },
      testing::KilledBySignal(SIGUSR1), "");
}

}  // namespace
