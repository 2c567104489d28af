// startTask: a task starts after the handler that started it, keeps what its body captured
// until it ends, starts nothing once its context is gone, and hands its exception over.

#include "foundation/TaskStarter.h"
#include "support/TestEnvironment.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <memory>
#include <stdexcept>

using namespace kindrel;
using namespace std::chrono_literals;

class TaskStarterTest : public QObject {
    Q_OBJECT

private slots:
    void startsAfterTheCurrentHandler() {
        QObject context;
        QStringList steps;
        startTask(&context,
                  [&steps]() -> QCoro::Task<void> {
                      steps << "task";
                      co_return;
                  },
                  {});
        steps << "caller goes on";
        QCOMPARE(steps, QStringList{"caller goes on"});
        QTRY_COMPARE(steps, (QStringList{"caller goes on", "task"}));
    }

    void keepsItsCapturesUntilTheEnd() {
        QObject context;
        auto kept = std::make_shared<int>(5);
        std::weak_ptr<int> watch = kept;
        int seen = 0;
        // A coroutine lambda reads its captures from the lambda object after every
        // suspension: the task must keep the body alive until it ends (ASan reports it if not).
        startTask(&context,
                  [kept = std::move(kept), &seen]() -> QCoro::Task<void> {
                      co_await QCoro::sleepFor(20ms);
                      seen = *kept;
                  },
                  {});
        QVERIFY(!watch.expired());
        QTRY_COMPARE(seen, 5);
        QTRY_VERIFY(watch.expired());
    }

    void startsNothingOnceItsContextIsGone() {
        auto context = std::make_unique<QObject>();
        bool ran = false;
        startTask(context.get(),
                  [&ran]() -> QCoro::Task<void> {
                      ran = true;
                      co_return;
                  },
                  {});
        context.reset();
        QTest::qWait(20);
        QVERIFY(!ran);
    }

    void handsItsExceptionOver() {
        QObject context;
        QString failure;
        startTask(
            &context,
            []() -> QCoro::Task<void> {
                co_await QCoro::sleepFor(1ms);
                throw std::runtime_error("the daemon said no");
            },
            [&failure](const std::exception_ptr& error) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    failure = QString::fromUtf8(e.what());
                }
            });
        QTRY_COMPARE(failure, QString("the daemon said no"));
    }
};

KINDREL_TEST_MAIN(TaskStarterTest)
#include "test_task_starter.moc"
